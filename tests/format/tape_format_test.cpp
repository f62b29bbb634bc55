/*
 * Checks how tape files are read, shown and written. Reading goes through a real file and ReadTape
 * where the reported lines matter, and straight to TapeFormat::Parse where the block table alone
 * does. A file has 512 bytes of header, with the signature at offset 128, and its table holds
 * offsets into the data after it: one entry starts a block and the next ends it. The writing tests
 * close the circle by parsing what SerialiseTape and TapeFileWriter produce.
 */
#include "format/tape_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "format/bit_byte.h"
#include "operations/tape_reading.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;

using test::TapeFile;

// Reads tape files the way every operation does, reporting into `reporter`.
class TapeFormatTest : public ::testing::Test {
protected:
    // Lines pile up over several reads in one test, so tests that read once can compare the whole
    // list.
    test::RecordingReporter reporter;
    test::TempTree tree;

    std::optional<TapeFormat> Read(const std::string& name, const Bytes& file) {
        test::WriteFile(tree / name, file);
        return ReadTape(tree / name, reporter);
    }
};

TEST_F(TapeFormatTest, ReadsTapeFileAndReportsNameDescriptionAndType) {
    // The blocks are bytes 0 to 99 and 100 to 249; the last 50 bytes of data belong to none. The
    // description is split after \x82 because the A that follows would otherwise be taken as
    // another hex digit.
    const std::optional<TapeFormat> tape = Read("Alien.tap", TapeFile({0, 100, 250},
                                                                      "My \x81\x82"
                                                                      "A tape",
                                                                      Bytes(300, 7)));
    ASSERT_TRUE(tape);
    EXPECT_EQ(reporter.Lines, (std::vector<std::string>{"Processing file:", "ALIEN.TAP", "My \u00fc\u00e9A tape",
                                                        "..File type: EP TAPE"}));
    EXPECT_TRUE(tape->HasSignature);
    EXPECT_EQ(tape->DataLength(), 300);
    EXPECT_EQ(tape->BlockCount(), 2);
    EXPECT_EQ(tape->Block(1).size(), 100u);
    // A block is a view into Data, not a copy, so it must not outlive the tape.
    EXPECT_EQ(tape->Block(2).data(), tape->Data.data() + 100);
    EXPECT_EQ(tape->Block(2).size(), 150u);
}

TEST_F(TapeFormatTest, FileWithoutSignatureIsOneBlockOfTheWholeFile) {
    Bytes file = TapeFile({0, 10}, "", Bytes(100, 1));
    file[128] = 'e';  // the signature is case sensitive
    const std::optional<TapeFormat> tape = Read("x.bin", file);
    ASSERT_TRUE(tape);
    EXPECT_EQ(reporter.Lines.back(), "..File type: UNKNOWN");
    // The three lines are the heading, the name and the type; no description is reported without a
    // signature.
    EXPECT_EQ(reporter.Lines.size(), 3u);
    EXPECT_FALSE(tape->HasSignature);
    EXPECT_EQ(tape->BlockCount(), 1);
    // 512 header bytes and 100 of data: without a signature the header counts as data too.
    EXPECT_EQ(tape->DataLength(), 612);
    EXPECT_EQ(tape->Block(1).size(), 612u);
    EXPECT_EQ(tape->Data, file);
}

TEST_F(TapeFormatTest, UnreadableFileReportsCantReadTape) {
    EXPECT_FALSE(ReadTape(tree / "missing.tap", reporter));
    EXPECT_EQ(reporter.Lines, (std::vector<std::string>{
                                  "Processing file:", "MISSING.TAP",
                                  "Can't read TAPE: " + (tree / "missing.tap").string() + ": No such file or directory",
                                  "Process TERMINATED"}));
}

struct TableCase {
    const char* name;
    // Block n runs from entry n - 1 to entry n. In "two" the 0 after 250 ends the table, so the
    // 300 behind it is not used. In "decreasing" the fall from 100 to 50 leaves one block, and the
    // later 200 does not start the count again.
    std::vector<std::int32_t> table;
    std::size_t dataLength;
    std::int32_t blocks;
};

class BlockTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(BlockTableTest, CountsOnlyBlocksInsideTheData) {
    const TableCase& c = GetParam();
    const TapeFormat tape = TapeFormat::Parse(TapeFile(c.table, "", Bytes(c.dataLength, 0)));
    ASSERT_TRUE(tape.HasSignature);
    ASSERT_EQ(tape.BlockCount(), c.blocks);
    std::size_t covered = 0;
    for (std::int32_t n = 1; n <= tape.BlockCount(); ++n) {
        auto block = tape.Block(n);
        ASSERT_GE(block.data(), tape.Data.data());
        ASSERT_LE(block.data() + block.size(), tape.Data.data() + tape.Data.size());
        covered += block.size();
    }
    // Blocks that overlapped could add up to more than the data, even with each one inside it.
    EXPECT_LE(covered, c.dataLength);
}

// 32 entries bound 31 blocks of 10 bytes, the last ending at 310 of the 400 bytes of data.
std::vector<std::int32_t> FullTable() {
    std::vector<std::int32_t> table(32);
    for (int i = 1; i < 32; ++i) table[i] = i * 10;
    return table;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tables, BlockTableTest,
    ::testing::Values(TableCase{"empty", {}, 0, 0}, TableCase{"two", {0, 100, 250, 0, 300}, 300, 2},
                      TableCase{"all31", FullTable(), 400, 31},
                      TableCase{"decreasing", {0, 100, 50, 200}, 300, 1},
                      TableCase{"pastData", {0, 100, 301}, 300, 1},
                      TableCase{"negative", {0, -4}, 300, 0},
                      TableCase{"startPastData", {500, 600}, 300, 0},
                      TableCase{"zeroLengthBlock", {0, 100, 100, 300}, 300, 3}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TapeFormatTest, DamagedTableIsReportedAndCut) {
    ASSERT_TRUE(Read("t.tap", TapeFile({0, 100, 50}, "", Bytes(300, 0))));
    EXPECT_EQ(reporter.Lines.back(), "..Block table damaged: 1 of 2 blocks used");
}

TEST_F(TapeFormatTest, ShortFilesAreReadWithoutOverrun) {
    // All four lengths are less than the 512-byte header. 160 and 511 reach past the start of the
    // signature, yet the file still counts as having none.
    for (std::size_t length : {0u, 1u, 160u, 511u}) {
        Bytes file = TapeFile({0, 1000}, "", {});
        file.resize(length);
        const std::optional<TapeFormat> tape = Read("short.tap", file);
        ASSERT_TRUE(tape) << length;
        EXPECT_FALSE(tape->HasSignature) << length;
        EXPECT_EQ(tape->DataLength(), static_cast<std::int32_t>(length));
        // An empty file has no block at all, rather than one of zero length.
        EXPECT_EQ(tape->BlockCount(), length == 0 ? 0 : 1) << length;
    }
}

TEST(ConvertDescription, ReplacesAccentedLettersUpToTheFirstZero) {
    // 0x41 and 0x80 have no replacement and stay. So does the last 0x81, because it lies behind
    // the zero.
    std::uint8_t text[] = {0x81, 0x82, 0x93, 0x94, 0x96, 0xA0, 0xA1, 0xA2, 0xA3, 0x41, 0x80, 0, 0x81};
    TapeFormat::ConvertDescription(text);
    const std::uint8_t expected[] = {0xFC, 0xE9, 0xF4, 0xF6, 0xFB, 0xE1, 0xED, 0xF3, 0xFA, 0x41, 0x80, 0, 0x81};
    EXPECT_EQ(0, std::memcmp(text, expected, sizeof text));
}

TEST_F(TapeFormatTest, DescriptionFillingTheWholeFieldIsShownWhole) {
    // 352 bytes fill the field and leave no room for a closing zero, so the end of the field must
    // stop the reading.
    ASSERT_TRUE(Read("t.tap", TapeFile({}, std::string(352, '\xa0'), {})));
    std::string expected;
    for (int i = 0; i < 352; ++i) expected += "\u00e1";
    EXPECT_EQ(reporter.Lines.at(2), expected);
}

TEST(BitByte, SplitAndJoinPutTheLeastSignificantBitFirstOnTape) {
    BitByte bits;
    bits.CurrentByte = 0x01;
    bits.SplitByte();
    // Entry 7 goes out first, and SplitByte puts the lowest bit there. JoinBits expects the order
    // of arrival, with the lowest bit in entry 0, so the two arrays run opposite ways.
    EXPECT_EQ(bits.Bits[7], 1);
    EXPECT_EQ(bits.Bits[0], 0);
    BitByte received;
    const int arrival[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(arrival), std::end(arrival), received.Bits);
    received.JoinBits();
    EXPECT_EQ(received.CurrentByte, 0x01);
    for (int value = 0; value < 256; ++value) {
        bits.CurrentByte = value;
        bits.SplitByte();
        for (int k = 0; k < 8; ++k) received.Bits[k] = bits.Bits[7 - k];  // sent entry 7 first
        received.JoinBits();
        ASSERT_EQ(received.CurrentByte, value);
    }
}

// The writer that goes block by block and the one that serialises in memory
// must give the same file, and parsing it must give back every block.
TEST_F(TapeFormatTest, BothWritersGiveTheSameFileAndItParsesBack) {
    // The table becomes 0, 11, 4158, 4158, 4159. The repeated offset is the empty third block,
    // which must be kept for the fourth to keep its number.
    const std::vector<Bytes> blocks{test::RandomBytes(11, 1), test::RandomBytes(4147, 2), {}, Bytes{9}};
    // Both writers take the description in tape codes; 0xA0 turns into a letter only when
    // Description() is read.
    const Bytes description = {'D', 'e', 's', 'c', 0xA0};
    const Bytes serialised = SerialiseTape(blocks, description);

    TapeFileWriter writer(tree / "w.tap", description);
    ASSERT_TRUE(writer.IsOpen());
    for (const Bytes& block : blocks) ASSERT_TRUE(writer.AddBlock(block));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(test::ReadFile(tree / "w.tap"), serialised);

    const TapeFormat tape = TapeFormat::Parse(serialised);
    ASSERT_TRUE(tape.HasSignature);
    ASSERT_EQ(tape.BlockCount(), 4);
    for (std::int32_t n = 1; n <= 4; ++n) {
        const auto block = tape.Block(n);
        EXPECT_EQ(Bytes(block.begin(), block.end()), blocks[static_cast<std::size_t>(n - 1)]) << n;
    }
    EXPECT_EQ(tape.Description(), "Desc\u00e1");
}

TEST(TapeFileWriter, HoldsAtMost31Blocks) {
    test::TempTree tree;
    TapeFileWriter writer(tree / "w.tap");
    for (int n = 0; n < 31; ++n) ASSERT_TRUE(writer.AddBlock(Bytes{static_cast<std::uint8_t>(n)}));
    // The table's 32 entries have no room for another end. The refusal does no harm to the 31
    // blocks already added, and Finish still succeeds.
    EXPECT_FALSE(writer.AddBlock(Bytes{31}));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(TapeFormat::Parse(test::ReadFile(tree / "w.tap")).BlockCount(), 31);
}

}  // namespace
}  // namespace zoka

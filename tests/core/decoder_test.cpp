#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/recording_deck.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "tape/conversion.h"

namespace zoka {
namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

class DecoderTest : public ::testing::Test {
protected:
    test::RecordingDeck deck;
    ScopedDeck installed{deck};
    test::TempTree tree;

    void SetUp() override {
        deck.TempFolder = tree.Folder();
        deck.Save.Answers.push_back({(tree / "saved.tap").string()});
    }

    Bytes EncodeTape(const Bytes& tapeFile, TapeSpeed speed) {
        test::WriteFile(tree / "in.tap", tapeFile);
        deck.CurrentSpeed = speed;
        Conversion conversion((tree / "in.tap").string(), "~zokamp.wav", kSampleRate, 1, 1);
        conversion.TapeToWave();
        return test::ReadFile(tree / "~zokamp.wav");
    }

    // Decodes the wave file bytes; the report lines are those of the decoding only.
    void Decode(const Bytes& waveFile) {
        test::WriteFile(tree / "rec.wav", waveFile);
        deck.Lines.clear();
        Conversion conversion((tree / "rec.wav").string());
        conversion.WaveToTape();
    }

    Bytes Saved() { return test::ReadFile(tree / "saved.tap"); }
};

// Random blocks of the sizes a real tape has: header blocks and data blocks.
std::vector<Bytes> SomeBlocks(int count, std::uint32_t seed) {
    std::vector<Bytes> blocks;
    for (int n = 0; n < count; ++n) {
        const std::size_t size = n % 3 == 0 ? 11 : n % 3 == 1 ? 4147 : 1 + (seed * 7919 + n * 104729) % 4000;
        blocks.push_back(test::RandomBytes(size, seed + n));
    }
    return blocks;
}

class RoundTripTest : public DecoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(RoundTripTest, EncodedTapeDecodesToTheSameBlocks) {
    const std::vector<Bytes> blocks = SomeBlocks(GetParam(), 17);
    const Bytes tape = test::TapeOfBlocks(blocks, "described");
    Decode(EncodeTape(tape, TapeSpeed::Normal));
    ASSERT_EQ(deck.Lines.back(), "Process complete");
    const Bytes saved = Saved();
    EXPECT_EQ(test::BlocksOf(saved), blocks);
    // Same table and data; the decoder writes an empty description.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 128, tape.begin()));
    EXPECT_TRUE(std::equal(saved.begin() + 512, saved.end(), tape.begin() + 512, tape.end()));
    EXPECT_EQ(std::count(saved.begin() + 160, saved.begin() + 512, 0), 352);
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

INSTANTIATE_TEST_SUITE_P(BlockCounts, RoundTripTest, ::testing::Values(1, 2, 5, 31));

TEST_F(DecoderTest, TwoBlocksGiveTheTenLinesOfAFullRun) {
    Decode(EncodeTape(test::TapeOfBlocks({{1, 2, 3}, {4, 5}}), TapeSpeed::Normal));
    EXPECT_EQ(deck.Lines, (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data",
                                 "....1. block found", "....2. block found", "..Gathering complete",
                                 "..Saving TEMP file", "..File: " + (tree / "saved.tap").string() + " saved",
                                 "Process complete"}));
    EXPECT_EQ(deck.Repaints, 1);
    EXPECT_EQ(deck.Save.FileNamesSeen, Lines{"Untitled.tap"});
}

TEST_F(DecoderTest, HalfAndMaxSpeedSignalsFindNoBlock) {
    for (TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Max}) {
        Decode(EncodeTape(test::TapeOfBlocks({{1, 2, 3}}), speed));
        EXPECT_EQ(deck.Lines, (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data",
                                     "..Gathering complete", "..No TAPE data found", "Process aborted"}));
        EXPECT_EQ(deck.Save.Executions, 0);
    }
}

struct NothingCase {
    const char* name;
    Bytes samples;
};

class NothingFoundTest : public DecoderTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingFoundTest, AbortsWithoutADialog) {
    Decode(test::WaveFile(GetParam().samples));
    EXPECT_EQ(deck.Lines, (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data",
                                 "..Gathering complete", "..No TAPE data found", "Process aborted"}));
    EXPECT_EQ(deck.Save.Executions, 0);
    // The empty temporary tape stays on disk.
    EXPECT_EQ(std::filesystem::file_size(tree / "~zokamp.tap"), 512u);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, NothingFoundTest,
    ::testing::Values(NothingCase{"empty", {}}, NothingCase{"silence", Bytes(50000, 128)},
                      NothingCase{"lessThanACycle", {151, 151, 104, 104, 151}},
                      // A start 5000 samples or less before the end ends gathering.
                      NothingCase{"startNearTheEnd", test::SignalBuilder().Level(128, 100).Cycle(18, 200).Samples()},
                      // Lead-in and sync but no byte and no end.
                      NothingCase{"noByte", test::SignalBuilder().Cycle(18, 400).Cycle(30).Cycle(18, 2).Samples()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecoderTest, EndMarkWithFiveLeadCyclesNeverEndsTheBlock) {
    test::SignalBuilder signal;
    signal.Block(Bytes{1, 2}).Level(151, 1000);
    signal.Block(Bytes{3}, 5000, 5).Level(151, 1000);
    signal.Block(Bytes{4}).Level(151, 1000);
    Decode(test::WaveFile(signal.Samples()));
    // The second block swallows the third: only the first is saved.
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{1, 2}}));
}

TEST_F(DecoderTest, BlockThatNeverEndsIsSavedWithAnEmptyTable) {
    test::SignalBuilder signal;
    signal.Cycle(18, 5000).Cycle(30).Payload(Bytes{9, 9, 9});
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_EQ(deck.Lines.back(), "Process complete");
    EXPECT_EQ(Saved(), test::TapeOfBlocks({}));
}

TEST_F(DecoderTest, BlockWithoutBytesIsRecordedWithLengthZero) {
    test::SignalBuilder signal;
    signal.Block(Bytes{}).Level(151, 1000).Block(Bytes{7, 8});
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_NE(std::find(deck.Lines.begin(), deck.Lines.end(), "....2. block found"), deck.Lines.end());
    const Bytes saved = Saved();
    // Entry 1 is 0, which ends the table for a reader; the data is still there.
    EXPECT_EQ(saved, test::TapeFile({0, 0, 2}, "", {7, 8}));
}

TEST_F(DecoderTest, BitsArriveLeastSignificantFirst) {
    test::SignalBuilder signal;
    signal.Cycle(18, 5000).Cycle(30).Cycle(14).Cycle(22, 7).Cycle(18, 4).Level(151, 9).Level(104, 15);
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{0x01}}));
}

TEST_F(DecoderTest, RecordingWithMoreThan31BlocksKeepsTheFirst31) {
    test::SignalBuilder signal;
    for (int n = 0; n < 33; ++n) signal.Block(Bytes{static_cast<std::uint8_t>(n)}, 300).Level(151, 100);
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_NE(std::find(deck.Lines.begin(), deck.Lines.end(), "....31. block found"), deck.Lines.end());
    EXPECT_EQ(std::find(deck.Lines.begin(), deck.Lines.end(), "....32. block found"), deck.Lines.end());
    EXPECT_NE(std::find(deck.Lines.begin(), deck.Lines.end(), "....More than 31 blocks: further blocks not saved"),
              deck.Lines.end());
    const std::vector<Bytes> blocks = test::BlocksOf(Saved());
    ASSERT_EQ(blocks.size(), 31u);
    EXPECT_EQ(blocks.back(), Bytes{30});
    EXPECT_EQ(deck.Lines.back(), "Process complete");
}

TEST_F(DecoderTest, OverlongBlockIsCutAt4147Bytes) {
    const Bytes data = test::RandomBytes(4200, 3);
    test::SignalBuilder signal;
    signal.Block(data);
    Decode(test::WaveFile(signal.Samples()));
    const std::vector<Bytes> blocks = test::BlocksOf(Saved());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], Bytes(data.begin(), data.begin() + 4147));
    EXPECT_NE(std::find(deck.Lines.begin(), deck.Lines.end(),
                        "....Block longer than 4147 bytes: the rest was dropped"),
              deck.Lines.end());
}

TEST_F(DecoderTest, CancelledSaveKeepsTheTemporaryTape) {
    deck.Save.Answers = {{}};
    Decode(EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal));
    EXPECT_EQ(deck.Lines.at(deck.Lines.size() - 2), "..File not saved");
    EXPECT_EQ(deck.Lines.back(), "Process complete");
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "~zokamp.tap")), (std::vector<Bytes>{{1}}));
}

TEST_F(DecoderTest, FailedCopyIsAFailureAndKeepsTheTemporaryTape) {
    deck.Save.Answers = {{(tree / "missing folder" / "x.tap").string()}};
    Decode(EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal));
    EXPECT_EQ(deck.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(std::find(deck.Lines.begin(), deck.Lines.end(), "Process complete"), deck.Lines.end());
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "~zokamp.tap")), (std::vector<Bytes>{{1}}));
}

TEST_F(DecoderTest, UncreatableTemporaryTapeGathersNothing) {
    const Bytes wave = EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal);
    deck.TempFolder = (tree / "gone").string() + "/";
    Decode(wave);
    EXPECT_EQ(deck.Lines, (Lines{"Can't create TAPE", "Process TERMINATED"}));
    EXPECT_EQ(deck.Save.Executions, 0);
}

TEST_F(DecoderTest, NoTemporaryFolderIsAFailureNotTheCurrentFolder) {
    const Bytes wave = EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal);
    deck.TempFolder.clear();
    std::filesystem::current_path(tree.Root());
    Decode(wave);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(deck.Lines, (Lines{"Can't create TAPE", "Process TERMINATED"}));
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

TEST_F(DecoderTest, FullDiskWhileWritingTheTapeIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Bytes wave = EncodeTape(test::TapeOfBlocks({test::RandomBytes(4147, 1), test::RandomBytes(4147, 2)}),
                                  TapeSpeed::Normal);
    std::filesystem::create_symlink("/dev/full", tree / "~zokamp.tap");
    Decode(wave);
    EXPECT_EQ(deck.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(deck.Lines.at(deck.Lines.size() - 2), "Can't create TAPE");
    EXPECT_EQ(std::find(deck.Lines.begin(), deck.Lines.end(), "Process complete"), deck.Lines.end());
    EXPECT_EQ(deck.Save.Executions, 0);
}

TEST_F(DecoderTest, UnreadableRecordingReportsOnceAndDecodesNothing) {
    for (const Bytes& file : {Bytes{}, Bytes(43, 0)}) {
        test::WriteFile(tree / "rec.wav", file);
        deck.Lines.clear();
        Conversion conversion((tree / "rec.wav").string());
        EXPECT_FALSE(conversion.Valid);
        conversion.WaveToTape();
        EXPECT_EQ(deck.Lines, (Lines{"Can't read WAVE", "Process TERMINATED"}));
    }
    deck.Lines.clear();
    Conversion missing((tree / "none.wav").string());
    EXPECT_EQ(deck.Lines, (Lines{"Can't read WAVE", "Process TERMINATED"}));
}

TEST_F(DecoderTest, HeaderIsNotConsultedEveryByteAfter44IsASample) {
    Bytes file = EncodeTape(test::TapeOfBlocks({{5, 6}}), TapeSpeed::Normal);
    std::fill(file.begin() + 20, file.begin() + 36, 0xEE);  // nonsense format fields
    Decode(file);
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{5, 6}}));
}

}  // namespace
}  // namespace zoka

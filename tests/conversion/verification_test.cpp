/*
 * Feeds the tape verifier well-formed and damaged tapes and compares its report lines and problem
 * counts with exact expectations. Helper functions assemble blocks as bytes, the tape builders
 * wrap them into a tape file, and the result goes either through TapeFormat::Parse into VerifyTape
 * or onto disk and through VerifyTapeFile. The fixture's reporter collects what the verifier says.
 * It goes on collecting across runs, so a test that verifies repeatedly has to clear it in
 * between.
 */
#include "operations/verification.h"

#include <gtest/gtest.h>

#include "block_fixture.h"
#include "format/tape_format.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;
using test::Cut;
using test::DataBlock;
using test::HeaderBlock;
using test::WithByte;
using Lines = std::vector<std::string>;

class VerificationTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;

    // The lines that follow "..Verifying blocks:".
    Lines VerifyLines() const {
        // VerifyTapeFile names the file and its type before the marker while VerifyTape starts
        // with the marker itself, so cutting just past it makes the two comparable.
        const auto begin = std::find(reporter.Lines.begin(), reporter.Lines.end(), "..Verifying blocks:");
        // A report that never reached the block walk gives a line no expectation contains, so the
        // comparison fails and shows it.
        if (begin == reporter.Lines.end()) return {"(missing)"};
        return Lines(begin + 1, reporter.Lines.end());
    }
};

// Where a chunk's data and CRC lie in the tape data, and whose they are.
struct ChunkSpan {
    std::size_t begin, end;  // data-area offsets of its first data byte and just past its CRC
    int block, chunk;
};

TEST_F(VerificationTest, CatchesOneChangedByteAnywhereInAChunksDataOrCrc) {
    const std::vector<Bytes> blocks{HeaderBlock("game"), DataBlock(test::RandomBytes(600, 1)),
                                    DataBlock(test::RandomBytes(300, 2))};
    std::vector<ChunkSpan> chunks;
    std::size_t blockStart = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Chunks start after the three lead bytes and lie 259 apart: one length byte, up to 256
        // data bytes and two CRC bytes. A short last chunk is stepped over by the same 259, which
        // takes the position past the block and ends the loop.
        for (std::size_t at = 3, k = 0; at < blocks[b].size(); at += 259, ++k) {
            // A byte cannot hold 256, so a length byte of 0 stands for a full chunk.
            const std::size_t length = blocks[b][at] == 0 ? 256 : blocks[b][at];
            // In the header block the length byte at 3 is 6, so the span runs from 4 to 4 + 6 + 2
            // = 12, the size of the block. Blocks and chunks are counted from 1 in the report.
            chunks.push_back({blockStart + at + 1, blockStart + at + 1 + length + 2, static_cast<int>(b + 1),
                              static_cast<int>(k + 1)});
        }
        blockStart += blocks[b].size();
    }
    // One header chunk, 256 + 256 + 88 bytes and 256 + 44 bytes. Without this count a mistake in
    // the walk above could leave bytes untested and the test would still pass.
    ASSERT_EQ(chunks.size(), 6u);

    TapeFormat tape = TapeFormat::Parse(test::TapeOfBlocks(blocks));
    ASSERT_TRUE(tape.HasSignature);
    // The untouched tape has to be free of problems first, or the single problem expected later
    // could not be put down to the changed byte.
    EXPECT_EQ(VerifyTape(tape, reporter).Problems, 0);
    EXPECT_EQ(reporter.Lines, (Lines{"..Verifying blocks:", "..Checked 3 blocks, 6 chunks: 0 problems found"}));

    for (const ChunkSpan& chunk : chunks) {
        const std::string crcLine =
            "....Block " + std::to_string(chunk.block) + ", chunk " + std::to_string(chunk.chunk) + ": CRC stored ";
        for (std::size_t at = chunk.begin; at < chunk.end; ++at) {
            // The whole byte on even offsets, one bit of it on odd ones.
            const auto flip = static_cast<std::uint8_t>(at % 2 == 0 ? 0xFF : 1u << (at % 8));
            // At offset 4 this flips all eight bits, at offset 5 only bit 5 (0x20).
            tape.Data[at] ^= flip;
            reporter.Lines.clear();
            const VerifySummary summary = VerifyTape(tape, reporter);
            // The same XOR restores the byte, so no two changes are ever present together.
            tape.Data[at] ^= flip;
            const bool named = std::any_of(reporter.Lines.begin(), reporter.Lines.end(),
                                           [&](const std::string& line) { return line.rfind(crcLine, 0) == 0; });
            ASSERT_TRUE(named) << "offset " << at;
            // In the header chunk a changed name length or mark is a problem
            // of its own as well; anywhere else the CRC is the only one.
            if (chunk.block > 1) {
                ASSERT_EQ(summary.Problems, 1) << "offset " << at;
                ASSERT_EQ(reporter.Lines.back(), "..Checked 3 blocks, 6 chunks: 1 problem found");
            }
        }
    }
}

TEST_F(VerificationTest, NamesTheStoredAndComputedCrc) {
    Bytes block = HeaderBlock("abc");  // CRC 0x7E11, stored 0x11 0x7E
    // Bytes 3 to 8 are the length byte and five data bytes, so the CRC sits at 9 and 10, low byte
    // first: 0x34, 0x12 reads as 0x1234.
    block[9] = 0x34;
    block[10] = 0x12;
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({block}));
    ASSERT_TRUE(VerifyTapeFile(tree / "t.tap", reporter));
    EXPECT_EQ(VerifyLines(), (Lines{"....Block 1, chunk 1: CRC stored 0x1234, computed 0x7E11",
                                    "..Checked 1 block, 1 chunk: 1 problem found"}));
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The third byte 0xFF makes it a header block. The chunk data is a mark byte, a name length and
// the name, and the name length must be two less than the length byte: with five bytes 3 fits, 4
// and 9 do not. The CRC is right for the data given, so only the header fields can be at fault.
Bytes HeaderWithChunk(const Bytes& chunkData) {
    Bytes block{0x00, 0x6A, 0xFF};
    test::AppendChunk(block, chunkData);
    return block;
}

// A data block whose first chunk holds 100 bytes and its second 10, each at
// its place 259 bytes apart.
Bytes ShortChunkFirst() {
    Bytes block{0x00, 0x6A, 0x02};
    test::AppendChunk(block, test::RandomBytes(100, 5));
    // The first chunk ends at 3 + 1 + 100 + 2 = 106. Zeros fill up to 262, where chunk 2 is looked
    // for, so the short length is the one fault reported.
    block.resize(3 + 259, 0);
    test::AppendChunk(block, test::RandomBytes(10, 6));
    return block;
}

// Makes chunks of 256 and 44 bytes and a block of 3 + 259 + 47 = 309. Cut at 300, chunk 1 stays
// whole and chunk 2 is broken off.
const Bytes kData = test::RandomBytes(300, 4);

// The kind byte of a data block is its chunk count, 1 to 16. Raised to 3 on a block of two chunks
// it gives two problems: the 44-byte chunk is no longer the last, and the third chunk lies past
// the data. A count of 17 is reported as bad, yet all 17 chunks are still walked.
struct MalformedCase {
    const char* name;
    Bytes tapeFile;
    Lines lines;  // after "..Verifying blocks:", the summary last
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedTapeTest : public VerificationTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTapeTest, ReportsEachProblemOnceAndCountsThem) {
    const MalformedCase& c = GetParam();
    test::WriteFile(tree / "t.tap", c.tapeFile);
    const std::optional<VerifySummary> summary = VerifyTapeFile(tree / "t.tap", reporter);
    ASSERT_TRUE(summary);
    EXPECT_EQ(VerifyLines(), c.lines);
    // Each problem has one line and the last line is the summary, hence the minus one:
    // nameRunsPastTheBlock lists three lines for two problems.
    EXPECT_EQ(summary->Problems, static_cast<std::int32_t>(c.lines.size()) - 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tapes, MalformedTapeTest,
    ::testing::Values(
        MalformedCase{"wrongBlockId", test::TapeOfBlocks({WithByte(HeaderBlock("a"), 1, 0x6B)}),
                      {"....Block 1: block ID error", "..Checked 1 block, 1 chunk: 1 problem found"}},
        MalformedCase{"kindByteZero", test::TapeOfBlocks({Bytes{0x00, 0x6A, 0x00}}),
                      {"....Block 1: bad kind byte 0x00", "..Checked 1 block, 0 chunks: 1 problem found"}},
        MalformedCase{"seventeenChunks", test::TapeOfBlocks({DataBlock(Bytes(17 * 256, 1))}),
                      {"....Block 1: bad kind byte 0x11", "..Checked 1 block, 17 chunks: 1 problem found"}},
        MalformedCase{"headerTagMismatch", test::TapeOfBlocks({HeaderWithChunk({0xFF, 4, 'a', 'b', 'c'})}),
                      {"....Block 1: header tag mismatch (length byte 5, name length 4)",
                       "..Checked 1 block, 1 chunk: 1 problem found"}},
        MalformedCase{"headerChunkMark", test::TapeOfBlocks({HeaderWithChunk({0xFE, 3, 'a', 'b', 'c'})}),
                      {"....Block 1: header chunk starts with 0xFE instead of 0xFF",
                       "..Checked 1 block, 1 chunk: 1 problem found"}},
        MalformedCase{"nameRunsPastTheBlock", test::TapeOfBlocks({HeaderWithChunk({0xFF, 9, 'a', 'b', 'c'})}),
                      {"....Block 1: header tag mismatch (length byte 5, name length 9)",
                       "....Block 1: name runs past the end of the block",
                       "..Checked 1 block, 1 chunk: 2 problems found"}},
        MalformedCase{"chunkPastTheBlock", test::TapeOfBlocks({Cut(DataBlock(kData), 300), HeaderBlock("a")}),
                      {"....Block 1, chunk 2: runs past the end of the block",
                       "..Checked 2 blocks, 3 chunks: 1 problem found"}},
        MalformedCase{"chunkPastTheTapeData", test::TapeOfBlocks({HeaderBlock("a"), Cut(DataBlock(kData), 300)}),
                      {"....Block 2, chunk 2: runs past the end of the tape data",
                       "..Checked 2 blocks, 3 chunks: 1 problem found"}},
        MalformedCase{"kindByteCountsMoreChunks", test::TapeOfBlocks({WithByte(DataBlock(kData), 2, 3)}),
                      {"....Block 1, chunk 2: 44 data bytes, but only the last chunk of a block may hold fewer "
                       "than 256",
                       "....Block 1, chunk 3: runs past the end of the tape data",
                       "..Checked 1 block, 3 chunks: 2 problems found"}},
        MalformedCase{"noKindByte", test::TapeOfBlocks({HeaderBlock("a"), Bytes{0x00, 0x6A}}),
                      {"....Block 2: ends before its kind byte",
                       "..Checked 2 blocks, 1 chunk: 1 problem found"}},
        MalformedCase{"shortChunkBeforeTheLast", test::TapeOfBlocks({ShortChunkFirst()}),
                      {"....Block 1, chunk 1: 100 data bytes, but only the last chunk of a block may hold fewer "
                       "than 256",
                       "..Checked 1 block, 2 chunks: 1 problem found"}},
        MalformedCase{"bytesAfterTheLastChunk", test::TapeOfBlocks({Joined(HeaderBlock("a"), {0, 0})}),
                      {"....Block 1: 2 bytes after the last chunk", "..Checked 1 block, 1 chunk: 1 problem found"}},
        MalformedCase{"oneByteAfterTheLastChunk", test::TapeOfBlocks({Joined(DataBlock(kData), {0})}),
                      {"....Block 1: 1 byte after the last chunk", "..Checked 1 block, 2 chunks: 1 problem found"}},
        MalformedCase{"tableBeyondTheData", test::TapeFile({0, 9, 20}, "", HeaderBlock("a")),
                      {"....Block table: block 2 lies outside the tape data",
                       "..Checked 1 block, 1 chunk: 1 problem found"}},
        MalformedCase{"noBlocks", test::TapeOfBlocks({}), {"..Checked 0 blocks, 0 chunks: 0 problems found"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A file without the signature reads as one block of the whole file (so the
// deck can play it); checking it says once what it is instead of listing its
// bytes as faults.
TEST_F(VerificationTest, AFileWithoutSignatureIsNamedOnce) {
    test::WriteFile(tree / "t.tap", test::AsBytes("hello world"));
    EXPECT_FALSE(VerifyTapeFile(tree / "t.tap", reporter));
    EXPECT_EQ(reporter.Lines,
              (Lines{"Processing file:", "T.TAP", "..File type: UNKNOWN", "..Not a tape file: no signature"}));
}

// The walk itself still copes with such bytes, as the fuzzer feeds it.
TEST_F(VerificationTest, TheWalkReadsAFileWithoutSignatureAsOneBlock) {
    const TapeFormat tape = TapeFormat::Parse(test::AsBytes("hello world"));
    const VerifySummary summary = VerifyTape(tape, reporter);
    // The first two bytes are not the block ID, the third, 'l' (0x6C), is no valid kind, and the
    // fourth, again 0x6C, claims 108 data bytes in a file of 11. The walk stops at a chunk that
    // overruns, so one chunk is counted, not 108.
    EXPECT_EQ(VerifyLines(), (Lines{"....Block 1: block ID error", "....Block 1: bad kind byte 0x6C",
                                    "....Block 1, chunk 1: runs past the end of the tape data",
                                    "..Checked 1 block, 1 chunk: 3 problems found"}));
    EXPECT_EQ(summary.Problems, 3);
}

TEST_F(VerificationTest, UnreadableTapeHasNoSummary) {
    EXPECT_FALSE(VerifyTapeFile(tree / "missing.tap", reporter));
    EXPECT_EQ(reporter.Lines,
              (Lines{"Processing file:", "MISSING.TAP",
                     "Can't read TAPE: " + (tree / "missing.tap").string() + ": No such file or directory",
                     "Process TERMINATED"}));
}

}  // namespace
}  // namespace zoka

// The recorder's reading of a recording as it arrives, without the deck:
// the line each block gets, a recording fed in pieces of any size reading
// as it does whole, each line there as soon as its block has ended, and the
// name and count the deck's label shows.
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/block_fixture.h"
#include "deck/core/live_reader.h"
#include "deck_core/recorded_signal.h"

namespace zoka {

void PrintTo(const LiveReader::Tally& tally, std::ostream* out) {
    *out << tally.Good << " of " << tally.Blocks << " blocks good, file \"" << tally.FileName << '"';
}

namespace {

using test::Bytes;
using test::DataBlock;
using test::DataByteOffset;
using test::HeaderBlock;
using test::RandomBytes;

// The CRC's low byte in a header block named `name`.
std::size_t HeaderCrcOffset(const std::string& name) { return kNameOffset + name.size(); }

// Five blocks as a computer saves them, two of them spoiled on the way: a
// byte in the second and fifth chunks of block 3, and the CRC of the header
// of block 4.
struct Recording {
    std::vector<Bytes> Blocks = {HeaderBlock("HELLO"), DataBlock(RandomBytes(1500, 11)),
                                 DataBlock(RandomBytes(1400, 12)), HeaderBlock("WORLD"),
                                 DataBlock(RandomBytes(200, 13))};
    struct Spoilt {
        std::size_t Block;
        std::size_t Offset;
    };
    std::vector<Spoilt> Spoils = {
        {2, DataByteOffset(1, 100)}, {2, DataByteOffset(4, 37)}, {3, HeaderCrcOffset("WORLD")}};
    test::RecordedSignal Signal = test::RecordBlocks(Blocks);

    Recording() {
        for (const Spoilt& spoil : Spoils) EXPECT_TRUE(test::SpoilByte(Signal, spoil.Block, spoil.Offset));
    }
};

const Recording& Spoiled() {
    static const Recording recording;
    return recording;
}

const std::vector<std::string> kLines = {
    "....Block 1: header \"HELLO\", 1 of 1 chunks good",
    "....Block 2: data, 6 of 6 chunks good",
    "....Block 3: data, 2 of 6 chunks failed: rewind and record it again",
    "....Block 4: header \"WORLD\", 1 of 1 chunks failed: rewind and record it again",
    "....Block 5: data, 1 of 1 chunks good",
};

std::vector<std::string> Appended(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(LiveBlockLine, SaysWhatTheBlockCheckFound) {
    const Bytes data = DataBlock(RandomBytes(1500, 1));
    const Bytes header = HeaderBlock("HELLO");
    struct Case {
        const char* Name;
        std::int32_t N;
        Bytes Block;
        bool Overflow;
        std::string Line;
    };
    // clang-format off
    const Case cases[] = {
        {"good header", 1, header, false, "....Block 1: header \"HELLO\", 1 of 1 chunks good"},
        {"header without a name", 1, HeaderBlock(""), false, "....Block 1: header \"\", 1 of 1 chunks good"},
        {"name with a control character", 2, HeaderBlock("BELL\a"), false,
         "....Block 2: header \"BELL?\", 1 of 1 chunks good"},
        {"header whose CRC fails", 3, test::WithByte(header, HeaderCrcOffset("HELLO"), 0x00), false,
         "....Block 3: header \"HELLO\", 1 of 1 chunks failed: rewind and record it again"},
        {"good data", 2, data, false, "....Block 2: data, 6 of 6 chunks good"},
        {"data with one chunk spoiled", 4, test::WithByte(data, DataByteOffset(2, 10), 0xA5), false,
         "....Block 4: data, 1 of 6 chunks failed: rewind and record it again"},
        {"data ending after three chunks", 5, test::Cut(data, DataByteOffset(3, 0)), false,
         "....Block 5: data, 3 of 6 chunks failed: rewind and record it again"},
        {"cut at the largest size", 7, data, true,
         "....Block 7: longer than 4147 bytes, the rest dropped: rewind and record it again"},
        {"no bytes", 2, {}, false, "....Block 2: no bytes: rewind and record it again"},
        {"noise", 6, {0x12, 0x34, 0x56, 0x78}, false, "....Block 6: no block structure: rewind and record it again"},
        {"data declaring 17 chunks", 8, test::WithByte(data, kKindOffset, 17), false,
         "....Block 8: no block structure: rewind and record it again"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(LiveBlockLine(c.N, GatheredBlock{c.Block, c.Overflow}), c.Line) << c.Name;
    }
}

// The fixture itself: the spoiled bytes read differently and nothing else
// does, so the chunk CRCs are what fail, not the finding of the blocks.
TEST(LiveReader, SpoiledRecordingLosesNoBlock) {
    const Recording& recording = Spoiled();
    std::vector<Bytes> found;
    GatherBlocks(recording.Signal.Samples, [&](const GatheredBlock& block) {
        found.emplace_back(block.Bytes.begin(), block.Bytes.end());
        return true;
    });
    ASSERT_EQ(found.size(), recording.Blocks.size());
    for (std::size_t n = 0; n < found.size(); ++n) {
        ASSERT_EQ(found[n].size(), recording.Blocks[n].size()) << "block " << n + 1;
        for (std::size_t k = 0; k < found[n].size(); ++k) {
            const bool spoiled = std::any_of(recording.Spoils.begin(), recording.Spoils.end(),
                                             [&](const Recording::Spoilt& s) { return s.Block == n && s.Offset == k; });
            EXPECT_EQ(found[n][k] != recording.Blocks[n][k], spoiled) << "block " << n + 1 << ", byte " << k;
        }
    }
}

TEST(LiveReader, ReadsARecordingFedInPiecesOfAnySize) {
    const Bytes& samples = Spoiled().Signal.Samples;
    struct Case {
        std::uint32_t Seed;
        std::size_t LargestPiece;
    };
    const Case cases[] = {{1, 7}, {2, 300}, {3, 4410}, {4, 65536}, {5, samples.size()}};
    for (const Case& c : cases) {
        std::mt19937 random(c.Seed);
        std::uniform_int_distribution<std::size_t> pieceSize(1, c.LargestPiece);
        LiveReader reader;
        std::vector<std::string> lines;
        // Lines are taken between pieces, as the deck's tick takes them.
        for (std::size_t at = 0; at < samples.size();) {
            const std::size_t piece = std::min(pieceSize(random), samples.size() - at);
            reader.Feed(std::span(samples).subspan(at, piece));
            at += piece;
            lines = Appended(lines, reader.TakeLines());
        }
        reader.Finish();
        lines = Appended(lines, reader.TakeLines());
        EXPECT_EQ(lines, kLines) << "largest piece " << c.LargestPiece;
        EXPECT_EQ(reader.Blocks(), (LiveReader::Tally{5, 3, "HELLO"})) << "largest piece " << c.LargestPiece;
    }
}

// A block's line is there once the sample after its end mark (the rise
// that closes the mark's last cycle) has been fed, and not one sample
// before; the label's name and count follow block by block, a header
// that fails naming no file.
TEST(LiveReader, SaysEachBlockAsSoonAsItHasEnded) {
    const test::RecordedSignal& signal = Spoiled().Signal;
    const std::span<const std::uint8_t> samples(signal.Samples);
    const LiveReader::Tally tallies[] = {
        {1, 1, "HELLO"}, {2, 2, "HELLO"}, {3, 2, "HELLO"}, {4, 2, "HELLO"}, {5, 3, "HELLO"}};
    LiveReader reader;
    std::size_t fed = 0;
    for (std::size_t n = 0; n < kLines.size(); ++n) {
        const std::size_t end = signal.Ends[n];
        reader.Feed(samples.subspan(fed, end - fed));
        reader.CatchUp();
        EXPECT_EQ(reader.TakeLines(), std::vector<std::string>{}) << "block " << n + 1;
        EXPECT_EQ(reader.Blocks().Blocks, static_cast<std::int32_t>(n));
        reader.Feed(samples.subspan(end, 1));
        fed = end + 1;
        reader.CatchUp();
        EXPECT_EQ(reader.TakeLines(), std::vector<std::string>{kLines[n]});
        EXPECT_EQ(reader.Blocks(), tallies[n]) << "block " << n + 1;
    }
}

TEST(LiveReader, FinishReadsABlockThatEndsWithTheRecording) {
    const test::RecordedSignal signal = test::RecordBlocks({HeaderBlock("LAST"), DataBlock(RandomBytes(100, 5))}, 0);
    LiveReader reader;
    reader.Feed(signal.Samples);
    reader.CatchUp();
    EXPECT_EQ(reader.TakeLines(), std::vector<std::string>{"....Block 1: header \"LAST\", 1 of 1 chunks good"});
    reader.Finish();
    EXPECT_EQ(reader.TakeLines(), std::vector<std::string>{"....Block 2: data, 1 of 1 chunks good"});
    // The recording has ended: more samples read nothing.
    reader.Feed(signal.Samples);
    reader.CatchUp();
    EXPECT_EQ(reader.TakeLines(), std::vector<std::string>{});
    EXPECT_EQ(reader.Blocks(), (LiveReader::Tally{2, 2, "LAST"}));
}

}  // namespace
}  // namespace zoka

/*
 * Gives CheckBlock, WalkChunks and ChunkPasses blocks with known damage and checks that the
 * verdict on the whole block fits the verdicts on its chunks. The first two tests deal with short
 * chunks, which pass at the end of a block but fail when another chunk follows. The parameterised
 * suite then takes blocks that are changed, cut or too malformed to divide into chunks, and
 * expects the kind, the number of good chunks and the place of the first bad one.
 */
#include "format/block_check.h"

#include <gtest/gtest.h>

#include "conversion/block_fixture.h"

namespace zoka {
namespace {

using test::Bytes;

// A data block of two chunks whose first holds only `firstLength` bytes,
// each chunk at its place 259 bytes apart and each with its own valid CRC.
Bytes ShortFirstChunk(std::size_t firstLength) {
    // The third byte is the number of chunks that follow, here 2.
    Bytes block{0x00, 0x6A, 0x02};
    test::AppendChunk(block, test::RandomBytes(firstLength, 5));
    // Zeros fill the rest of the first chunk's place, so the second starts at offset 262 even when
    // firstLength is 100. Without them the second chunk would not be found where the walk looks
    // for it.
    block.resize(3 + 259, 0);
    test::AppendChunk(block, test::RandomBytes(10, 6));
    return block;
}

TEST(BlockCheck, ShortChunkIsOnlyGoodAsTheLastOfADataBlock) {
    // The fixture is sound: full first chunk, short last one.
    const Bytes good = ShortFirstChunk(256);
    EXPECT_TRUE(CheckBlock(good).Good());
    EXPECT_TRUE(ChunkPasses(TapeBlock(good), 0));
    EXPECT_TRUE(ChunkPasses(TapeBlock(good), 1));

    const Bytes bad = ShortFirstChunk(100);
    const BlockCheck check = CheckBlock(bad);
    EXPECT_FALSE(check.Good());
    EXPECT_EQ(check.Chunks, 2);
    EXPECT_EQ(check.GoodChunks, 1);
    EXPECT_EQ(check.FirstBadOffset, 3u);
    const ChunkWalk walk = WalkChunks(TapeBlock(bad));
    ASSERT_EQ(walk.Chunks.size(), 2u);
    // The CRC is right, so standing short before another chunk is the one reason this chunk fails.
    EXPECT_TRUE(walk.Chunks[0].CrcMatches());
    EXPECT_TRUE(walk.Chunks[0].ShortBeforeLast);
    EXPECT_FALSE(walk.Chunks[0].Passes());
    EXPECT_FALSE(ChunkPasses(TapeBlock(bad), 0));
    EXPECT_TRUE(ChunkPasses(TapeBlock(bad), 1));
}

TEST(BlockCheck, HeaderBlockChunkIsShortAndGood) {
    const Bytes header = test::HeaderBlock("abc");
    const BlockCheck check = CheckBlock(header);
    EXPECT_TRUE(check.Good());
    EXPECT_EQ(check.BlockKind, BlockCheck::Kind::Header);
    EXPECT_EQ(check.Name, "abc");
    EXPECT_EQ(check.Length, header.size());
    EXPECT_TRUE(ChunkPasses(TapeBlock(header), 0));
}

struct BadBlockCase {
    const char* name;
    Bytes block;
    BlockCheck::Kind kind;
    // A bad chunk does not end the count: when the second of three is changed, the first and third
    // still give 2.
    std::int32_t goodChunks;
    // Counted from the start of the block. Unstructured cases put 0 here, and the test does not
    // compare it.
    std::size_t firstBadOffset;
};

// GoogleTest finds this through the argument's namespace and prints the name instead of the bytes
// of the block.
void PrintTo(const BadBlockCase& c, std::ostream* out) { *out << c.name; }

class BadBlockTest : public ::testing::TestWithParam<BadBlockCase> {};

TEST_P(BadBlockTest, IsNotGoodAndNamesTheFirstBadChunk) {
    const BadBlockCase& c = GetParam();
    const BlockCheck check = CheckBlock(c.block);
    EXPECT_FALSE(check.Good());
    EXPECT_EQ(check.BlockKind, c.kind);
    EXPECT_EQ(check.GoodChunks, c.goodChunks);
    if (c.kind != BlockCheck::Kind::Unstructured) {
        EXPECT_EQ(check.FirstBadOffset, c.firstBadOffset);
    }
}

// 600 bytes make chunks of 256, 256 and 88 bytes at offsets 3, 262 and 521, and the cases below
// rely on these places.
const Bytes kData = test::RandomBytes(600, 4);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Blocks, BadBlockTest,
    ::testing::Values(
        BadBlockCase{"changedDataInTheSecondChunk", test::WithByte(test::DataBlock(kData), 3 + 259 + 5, 0),
                     BlockCheck::Kind::Data, 2, 3 + 259},
        BadBlockCase{"lastChunkMissing", test::Cut(test::DataBlock(kData), 3 + 2 * 259), BlockCheck::Kind::Data, 2,
                     3 + 2 * 259},
        BadBlockCase{"lastCrcCutOff", test::Cut(test::DataBlock(kData), test::DataBlock(kData).size() - 1),
                     BlockCheck::Kind::Data, 2, 3 + 2 * 259},
        BadBlockCase{"wrongBlockId", test::WithByte(test::DataBlock(kData), 1, 0x6B),
                     BlockCheck::Kind::Unstructured, 0, 0},
        BadBlockCase{"kindByteZero", Bytes{0x00, 0x6A, 0x00}, BlockCheck::Kind::Unstructured, 0, 0},
        BadBlockCase{"seventeenChunks", test::WithByte(test::DataBlock(kData), 2, 17),
                     BlockCheck::Kind::Unstructured, 0, 0},
        BadBlockCase{"noKindByte", Bytes{0x00, 0x6A}, BlockCheck::Kind::Unstructured, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zoka

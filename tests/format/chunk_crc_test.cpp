/*
 * Checks the chunk CRC in three ways: against fixed values, against a separate reference
 * calculation for lengths 1 to 256, and for how many bytes of the buffer it covers. Both entry
 * points are held to the same results: ComputeChunkCrc, which takes the bytes directly, and
 * ChunkCrc, whose Buffer and Length must be filled before Calculate.
 */
#include "format/chunk_crc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "conversion/block_fixture.h"

namespace zoka {
namespace {

using test::Bytes;

struct KnownCrc {
    const char* text;
    std::uint16_t crc;
};

void PrintTo(const KnownCrc& c, std::ostream* out) { *out << std::hex << c.crc; }

class KnownCrcTest : public ::testing::TestWithParam<KnownCrc> {};

TEST_P(KnownCrcTest, MatchesTheKnownValue) {
    // The length is found by the terminating zero, so a text in the table can't contain a zero
    // byte.
    const std::string text = GetParam().text;
    ChunkCrc crc;
    std::memcpy(crc.Buffer.get(), text.data(), text.size());
    crc.Length = static_cast<std::uint32_t>(text.size());
    crc.Crc = 0x5555;  // Calculate starts afresh
    crc.Calculate();
    EXPECT_EQ(crc.Crc, GetParam().crc);
    EXPECT_EQ(ComputeChunkCrc(test::AsBytes(text)), GetParam().crc);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, KnownCrcTest,
                         ::testing::Values(KnownCrc{"abc", 0x971A}, KnownCrc{"123456789", 0x9184},
                                           KnownCrc{"", 0x0000},
                                           // The header chunk of a file named abc: 0xFF, 3, "abc".
                                           KnownCrc{"\xff\x03" "abc", 0x7E11}));
// clang-format on

TEST(ChunkCrc, AgreesWithTheReflectedCrcForEveryChunkLength) {
    for (std::size_t length = 1; length <= 256; ++length) {
        // The length is also the seed, so a failure at one length can be repeated exactly.
        const Bytes data = test::RandomBytes(length, static_cast<std::uint32_t>(length));
        ASSERT_EQ(ComputeChunkCrc(data), test::ReferenceCrc(data)) << length;
    }
}

TEST(ChunkCrc, CoversOnlyLengthBytesAndNeverMoreThanTheBuffer) {
    ChunkCrc crc;
    const Bytes data = test::RandomBytes(256, 7);
    std::memcpy(crc.Buffer.get(), data.data(), data.size());
    // The other 246 bytes stay in the buffer and would change the result if they were read.
    crc.Length = 10;
    crc.Calculate();
    EXPECT_EQ(crc.Crc, test::ReferenceCrc(std::span(data).first(10)));
    // A Length beyond the buffer is cut to its 256 bytes, so the result equals the CRC of the full
    // data.
    crc.Length = 100000;
    crc.Calculate();
    EXPECT_EQ(crc.Crc, test::ReferenceCrc(data));
}

}  // namespace
}  // namespace zoka

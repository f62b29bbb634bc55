/*
 * Computes a chunk's CRC bit by bit; ComputeChunkCrc copies the data into a ChunkCrc, sets Length
 * and runs Calculate.
 */
#include "format/chunk_crc.h"

#include <algorithm>

namespace zoka {

ChunkCrc::ChunkCrc() : Buffer(std::make_unique<std::uint8_t[]>(kChunkBufferSize)) {}

void ChunkCrc::Calculate() {
    Crc = 0;
    const std::uint32_t length = std::min<std::uint32_t>(Length, kChunkBufferSize);
    for (std::uint32_t i = 0; i < length; ++i) {
        ByteValue = Buffer[i];
        for (int bit = 0; bit < 8; ++bit) {
            BitValue = ByteValue & 1u;
            ByteValue = static_cast<std::uint8_t>(ByteValue >> 1);
            if (BitValue != 0) Crc ^= TopMask;
            // The feedback goes in before the rotation: 0x8000 ^ 0x0810 is 0x8810, which rotates
            // to 0x1021, the generator's usual form, as the top bit wraps to bit 0.
            if (TopBitSet(Crc)) Crc ^= Feedback;
            Crc = RotateLeft(Crc);
        }
    }
}

std::uint16_t ChunkCrc::RotateLeft(std::uint16_t value) {
    return static_cast<std::uint16_t>((value << 1) | (value >> 15));
}

bool ChunkCrc::TopBitSet(std::uint16_t value) { return (value & 0x8000u) != 0; }

std::uint16_t ComputeChunkCrc(std::span<const std::uint8_t> data) {
    ChunkCrc crc;
    // Bytes past 256 are left out; empty data gives 0.
    const std::size_t length = std::min(data.size(), kChunkBufferSize);
    std::copy_n(data.begin(), length, crc.Buffer.get());
    crc.Length = static_cast<std::uint32_t>(length);
    crc.Calculate();
    return crc.Crc;
}

}  // namespace zoka

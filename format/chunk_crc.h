// The check value stored after every chunk of a tape block: CRC-16 with the
// generator x^16 + x^12 + x^5 + 1 on a left-shifting register that starts at
// 0, each byte entering least significant bit first, with no final
// reflection or inversion.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace zoka {

inline constexpr std::size_t kChunkBufferSize = 256;

// Building fills Buffer with one chunk's data, sets Length and calls
// Calculate; the result is in Crc.
class ChunkCrc {
public:
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::uint32_t Length = 0;
    std::uint16_t Crc = 0;
    std::uint16_t Feedback = 0x0810;
    std::uint16_t TopMask = 0x8000;
    std::uint8_t BitValue = 0;
    std::uint8_t ByteValue = 0;

    ChunkCrc();

    // Runs the CRC over the first Length bytes of Buffer (never more than
    // the buffer holds) and leaves it in Crc.
    void Calculate();

    static std::uint16_t RotateLeft(std::uint16_t value);
    static bool TopBitSet(std::uint16_t value);
};

// The chunk CRC of `data` (at most 256 bytes are taken).
std::uint16_t ComputeChunkCrc(std::span<const std::uint8_t> data);

}  // namespace zoka

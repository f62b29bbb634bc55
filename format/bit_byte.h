#pragma once

#include <cstdint>

namespace zoka {

// One byte and its eight bits while they turn into pulses or back.
class BitByte {
public:
    std::int32_t CurrentByte = 0;  // 0 to 255
    std::int32_t Bits[8] = {};     // each 0 or 1

    // Bits[0] receives bit 7 (most significant) ... Bits[7] bit 0; the
    // encoder sends Bits[7] first.
    void SplitByte();
    // CurrentByte = sum of Bits[k] * 2^k: Bits[0] is the least significant,
    // the first bit the decoder receives.
    void JoinBits();
};

}  // namespace zoka

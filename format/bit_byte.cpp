/*
 * Splitting and joining use opposite bit orders: 1 splits into Bits[7] alone, which joins as 128.
 */
#include "format/bit_byte.h"

namespace zoka {

void BitByte::SplitByte() {
    for (int k = 0; k < 8; ++k) Bits[k] = (CurrentByte >> (7 - k)) & 1;
}

void BitByte::JoinBits() {
    CurrentByte = 0;
    for (int k = 0; k < 8; ++k) CurrentByte |= (Bits[k] & 1) << k;
}

}  // namespace zoka

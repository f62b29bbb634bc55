// The benchmark tape: 31 blocks of 4147 bytes (16 chunks of 256 data bytes
// each), filled with seeded random bytes, as a tape file's bytes.
#pragma once

#include <random>
#include <vector>

#include "format/tape_format.h"

namespace zoka::bench {

inline std::vector<unsigned char> BenchTape() {
    constexpr int kBlocks = 31;
    constexpr int kBlockBytes = 4147;
    std::mt19937 random(31);
    const TapeHeader header = MakeTapeHeader();
    std::vector<unsigned char> file(header.begin(), header.end());
    for (int n = 1; n <= kBlocks; ++n) {
        const int end = n * kBlockBytes;
        for (int b = 0; b < 4; ++b) file[4 * n + b] = static_cast<unsigned char>(end >> (8 * b));
    }
    for (int i = 0; i < kBlocks * kBlockBytes; ++i) file.push_back(static_cast<unsigned char>(random()));
    return file;
}

}  // namespace zoka::bench

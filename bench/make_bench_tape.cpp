// Writes the benchmark tape: 31 blocks of 4147 bytes (16 chunks of 256
// data bytes each), filled with seeded random bytes.
#include <cstdio>
#include <random>
#include <vector>

#include "format/tape_format.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zoka_make_bench_tape OUT.tap\n", stderr);
        return 2;
    }
    constexpr int kBlocks = 31;
    constexpr int kBlockBytes = 4147;
    std::mt19937 random(31);
    const zoka::TapeHeader header = zoka::MakeTapeHeader();
    std::vector<unsigned char> file(header.begin(), header.end());
    for (int n = 1; n <= kBlocks; ++n) {
        const int end = n * kBlockBytes;
        for (int b = 0; b < 4; ++b) file[4 * n + b] = static_cast<unsigned char>(end >> (8 * b));
    }
    for (int i = 0; i < kBlocks * kBlockBytes; ++i) file.push_back(static_cast<unsigned char>(random()));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

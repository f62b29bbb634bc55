// Writes the benchmark tape (bench_tape.h).
#include <cstdio>
#include <vector>

#include "bench/bench_tape.h"

// Saves the generated tape to the one path given, exiting with 2 on wrong usage and 1 on a failed
// write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zoka_make_bench_tape OUT.tap\n", stderr);
        return 2;
    }
    const std::vector<unsigned char> file = zoka::bench::BenchTape();
    std::FILE* out = std::fopen(argv[1], "wb");
    // The close is checked too, because buffered bytes may fail to be written only then.
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

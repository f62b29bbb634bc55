// Verifies any bytes as a tape file and checks that the counts it reports
// stay within what a tape can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "format/tape_format.h"
#include "operations/verification.h"
#include "silent_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    fuzz::SilentReporter reporter;
    const TapeFormat tape = TapeFormat::Parse(std::span(data, size));
    const VerifySummary summary = VerifyTape(tape, reporter);
    // At most 255 chunks in each of 31 blocks, and a few problems each.
    if (summary.Blocks != tape.BlockCount() || summary.Chunks > summary.Blocks * 255 ||
        summary.Problems > 1 + summary.Blocks * 8 + summary.Chunks * 2) {
        std::fprintf(stderr, "implausible summary: %d blocks, %d chunks, %d problems\n", summary.Blocks, summary.Chunks,
                     summary.Problems);
        std::abort();
    }
    return 0;
}

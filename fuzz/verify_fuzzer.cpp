// Verifies any bytes as a tape file and checks that the counts it reports
// stay within what a tape can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "conversion/verification.h"
#include "silent_deck.h"
#include "tape/tape_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    fuzz::InstalledSilentDeck();
    const TapeFormat tape(fuzz::WriteInput("input.tap", data, size));
    if (!tape.Valid) return 0;
    const VerifySummary summary = VerifyTape(tape);
    // At most 255 chunks in each of 31 blocks, and a few problems each.
    if (summary.Blocks != tape.BlockCount() || summary.Chunks > summary.Blocks * 255 ||
        summary.Problems > 1 + summary.Blocks * 8 + summary.Chunks * 2) {
        std::fprintf(stderr, "implausible summary: %d blocks, %d chunks, %d problems\n", summary.Blocks,
                     summary.Chunks, summary.Problems);
        std::abort();
    }
    return 0;
}

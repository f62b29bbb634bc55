// Several recordings (takes) of one tape: their blocks matched one by one,
// in order, and merged chunk by chunk, so that a block lost in one take at
// one place and in another at another comes back whole.
#pragma once

#include <vector>

#include "signal/robust_decoder.h"

namespace zoka {

// Blocks of `takes` (each as RecoverBlocks found it) matched by their ID
// and kind byte, a header's name, their length and their order. For each
// block the best version is kept and every chunk that fails in it is taken
// from a take where it passes; a chunk that fails everywhere stays as the
// kept version has it. Each block says which takes its bytes came from.
// One take comes back as it is.
RecoveredTape MergeTakes(std::vector<RecoveredTape> takes);

}  // namespace zoka

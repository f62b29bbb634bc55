// A picture of a recovery, for seeing what went wrong: the histogram of the
// recording's cycle lengths, and a strip of the signal where each failed
// block's first bad chunk begins. Written as SVG.
#pragma once

#include <string>

#include "format/wave_reader.h"
#include "operations/recovery.h"

namespace zoka::cli {

// The SVG text; `reader` gives the samples of the strips.
std::string RecoveryPlot(const Recovery& recovery, WaveReader& reader, const std::string& title);

}  // namespace zoka::cli

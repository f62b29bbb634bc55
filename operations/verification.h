// Verification: walks every block and chunk of a tape file the way
// extraction reads them and reports whatever is wrong with them, chunk CRCs
// included, which neither extraction nor playback look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "operations/reporter.h"

namespace zoka {

class TapeFormat;

struct VerifySummary {
    std::int32_t Blocks = 0;
    std::int32_t Chunks = 0;
    std::int32_t Problems = 0;
};

// Checks a tape that has been read. Reports one line for each problem and
// ends with a line that counts the blocks, chunks and problems.
VerifySummary VerifyTape(const TapeFormat& tape, Reporter& reporter);

// Reads the tape file at `path` and checks it; empty when it can't be read
// (the reading has reported that), is empty or has no tape signature
// (reported once).
std::optional<VerifySummary> VerifyTapeFile(const std::filesystem::path& path, Reporter& reporter);

}  // namespace zoka

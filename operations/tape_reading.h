// Reading a tape file the way every operation that takes one starts.
#pragma once

#include <filesystem>
#include <optional>

#include "format/tape_format.h"
#include "operations/reporter.h"

namespace zoka {

// Reads the tape file at `path` and reports "Processing file:", its name,
// its description and type, and a block table it had to cut short. A file
// that can't be read is reported as "Can't read TAPE" and gives nothing.
std::optional<TapeFormat> ReadTape(const std::filesystem::path& path, Reporter& reporter);

}  // namespace zoka

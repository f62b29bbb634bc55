// Building: joins image files into a new tape file, each file as a header
// block followed by its data blocks, with a CRC on every chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka {

// The description that every built tape file carries (32 bytes; the rest
// of the field is zero).
inline constexpr char kBuilderDescription[] = "Tape File created by ZOKA 2.1   ";

// Blocks that an image file of `size` bytes takes: its header block and
// one data block for every 4096 bytes begun.
std::uint64_t BlocksForImageFile(std::uint64_t size);

struct BuildRequest {
    std::vector<std::filesystem::path> Files;  // in the order they go on the tape
    std::filesystem::path TempFolder;          // empty when there is none
    ChooseSaveName ChooseName;                 // asked once the tape is in the temporary folder
};

// Writes the files into the temporary tape, then offers it for saving.
// Reports every step. A file that can't be read, a name longer than 253
// bytes or more than 31 blocks in all stop it before anything is written.
Outcome BuildTape(const BuildRequest& request, Reporter& reporter);

}  // namespace zoka

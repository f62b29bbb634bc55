// Saving the blocks read from a recording as tape files. A tape file holds
// at most 31 blocks and a cassette side often more, so the blocks are
// split at the start of a file (a header block) into NAME.tap, NAME-2.tap,
// ..., each a complete set of files that loads on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "operations/outcome.h"
#include "operations/reporter.h"
#include "operations/temp_result.h"

namespace zoka {

using BlockBytes = std::span<const std::uint8_t>;

struct TapeFilePlan {
    // The blocks (indices into the blocks planned) of each tape file, in order.
    std::vector<std::vector<std::size_t>> TapeFiles;
    // Files on the tape (a header block and the blocks up to the next one)
    // of more blocks than one tape file holds, by their first block's index:
    // each is cut across tape files, where it can't be loaded whole.
    std::vector<std::size_t> FilesCut;
};

// Greedy and in order: a file goes into the current tape file when all its
// blocks fit there, else it starts the next one.
TapeFilePlan PlanTapeFiles(std::span<const BlockBytes> blocks);

struct TapeBlocksToSave {
    std::vector<BlockBytes> Blocks;  // every block that has bytes, in the order read
    // False when the blocks lack something the recording held (a block
    // that failed, was cut or was empty, reported already).
    bool Whole = true;
    std::filesystem::path TempFolder;  // empty when there is none
    ChooseSaveName ChooseName;
    std::vector<InputFile> Inputs;  // the recordings: never replaced by a tape
};

// Writes the blocks into the temporary tape files (kTempTapeName, then
// ~zokamp-2.tap, ...) and offers them for saving; reports how many tape
// files a side takes and every file too large for one. Terminated when a
// temporary file can't be written, when a file was cut, or when the blocks
// are not whole.
Outcome SaveTapeBlocks(const TapeBlocksToSave& request, Reporter& reporter);

}  // namespace zoka

// Decoding a recording the deck made (8-bit mono PCM at 44100 samples per
// second) into a tape file with the deck's own decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "operations/outcome.h"
#include "operations/reporter.h"
#include "operations/tape_saving.h"

namespace zoka {

struct DecodeRequest {
    std::filesystem::path Recording;
    std::filesystem::path TempFolder;  // empty when there is none
    ChooseSaveName ChooseName;         // asked once the tape is in the temporary folder
};

// Gathers the blocks, reporting each and every one that fails its check,
// then offers them for saving (as several tape files when a tape file
// can't hold them all). Aborted when no block was found; terminated when a
// block failed, was cut short or held no bytes, the tape saved or not.
Outcome DecodeRecording(const DecodeRequest& request, Reporter& reporter);

// The first half of DecodeRecording: the blocks gathered and checked, with
// the same lines, but nothing written yet.
struct GatheredTape {
    bool Ready = false;  // the blocks are gathered, to be offered
    Outcome Ended;       // how the decoding ended when it ended before the offer
    // Every block gathered, in order; one that held no bytes is empty.
    std::vector<std::vector<std::uint8_t>> Blocks;
    // Blocks whose structure or chunk CRCs fail, that were cut short or
    // that held no bytes, and bytes of a block that never ended.
    std::int32_t FailedBlocks = 0;
    std::int32_t UnfinishedBytes = 0;
    // Blocks the order of the others says are missing.
    std::int32_t MissingBlocks = 0;

    std::int32_t GoodBlocks() const { return static_cast<std::int32_t>(Blocks.size()) - FailedBlocks; }
    // Everything the recording gave is in good blocks, and none is missing.
    bool Whole() const { return FailedBlocks == 0 && UnfinishedBytes == 0 && MissingBlocks == 0; }
};
GatheredTape GatherRecording(const DecodeRequest& request, Reporter& reporter);

// The gathered blocks that have bytes, as SaveTapeBlocks takes them; the
// spans point into `gathered`.
TapeBlocksToSave GatheredTapeToSave(const GatheredTape& gathered, const DecodeRequest& request);

}  // namespace zoka

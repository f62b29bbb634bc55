// Decoding a recording the deck made (8-bit mono PCM at 44100 samples per
// second) into a tape file with the deck's own decoder.
#pragma once

#include <filesystem>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka {

struct DecodeRequest {
    std::filesystem::path Recording;
    std::filesystem::path TempFolder;  // empty when there is none
    ChooseSaveName ChooseName;         // asked once the tape is in the temporary folder
};

// Gathers the blocks into the temporary tape file, reporting each, then
// offers it for saving. Aborted when no block was found.
Outcome DecodeRecording(const DecodeRequest& request, Reporter& reporter);

// The first half of DecodeRecording: the tape gathered into the temporary
// tape file, with the same lines, but not offered yet.
struct GatheredTape {
    bool Ready = false;  // the tape is in Ended.TempFile, to be offered
    Outcome Ended;       // how the decoding ended when it ended before the offer
    std::int32_t Blocks = 0;
    // Blocks whose chunk structure is there and fails a CRC, or is cut short.
    std::int32_t FailedBlocks = 0;
};
GatheredTape GatherRecording(const DecodeRequest& request, Reporter& reporter);

}  // namespace zoka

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

}  // namespace zoka

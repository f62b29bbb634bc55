// What the deck does with a recording after STOP: its fixed-timing decoder
// first, exactly as it always has; when that finds no block, or a block
// whose chunk CRCs fail, the recovery reads the same recording, and the tape
// with more good blocks is offered for saving, saying which one it is.
#pragma once

#include <cstdint>
#include <optional>

#include "operations/decoding.h"
#include "operations/outcome.h"
#include "operations/recovery_timeline.h"
#include "operations/reporter.h"

namespace zoka {

struct DeckRecording {
    enum class Source { None, Decoder, Recovery };
    Source Offered = Source::None;  // whose tape was offered for saving
    bool RecoveryRun = false;
    std::int32_t DecoderGood = 0;              // good blocks of the fixed-timing decoder's tape
    std::int32_t RecoveredGood = 0;            // good blocks of the recovery's tape, when it wrote one
    std::optional<RecoveryTimeline> Timeline;  // the recovery's picture, when it ran and could read the recording
    Outcome Ended;
};

DeckRecording DecodeDeckRecording(const DecodeRequest& request, Reporter& reporter);

}  // namespace zoka

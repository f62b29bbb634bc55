// The picture of a recovery as data: the whole first take on one line of
// time, its level, each block found with how it came out, the blocks the
// order of the tape says are missing, and the cycle lengths. The recovery
// gathers it while it reads; LayOutTimeline (operations/timeline_layout.h)
// lays it out and TimelineSvg (operations/timeline_svg.h) writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "operations/tape_structure.h"
#include "signal/robust_decoder.h"

namespace zoka {

struct TimelineBlock {
    enum class Result {
        Good,        // every chunk passes, read from one take
        Repaired,    // good, with chunks taken from another take
        Failed,      // some chunk fails its CRC, or its length is not confirmed
        Unreadable,  // a lead-in, and no byte after it
        Missing,     // not found: the order of the blocks says it is there
    };
    Result Kind = Result::Good;
    std::size_t Number = 0;  // as the report counts blocks found; 0 for a missing block
    // Seconds on the first take. A missing block fills the gap between the
    // blocks found on either side of it, shared with others missing there.
    double Start = 0;
    double End = 0;
    // Failed blocks: where each chunk read begins, and whether it fails.
    std::vector<double> ChunkStarts;
    std::vector<bool> ChunkFailed;
    std::string Description;  // the report's words about it
};

struct RecoveryTimeline {
    double Seconds = 0;                 // the first take's length
    LevelEnvelope Envelope{};           // the first take's level
    CycleHistogram Histogram{};         // of the first take
    std::vector<double> Speeds;         // of the blocks found, as the report gives them
    std::vector<TimelineBlock> Blocks;  // in the order of time
};

// The timeline of `merged` (the takes merged), whose first take lasts
// `seconds` and has `envelope`; `shifts` says how far each take's times lie
// after the first's (none when not known: its own times are used).
RecoveryTimeline MakeTimeline(const RecoveredTape& merged, const std::vector<MissingBlock>& missing,
                              const LevelEnvelope& envelope, double seconds,
                              const std::vector<std::optional<double>>& shifts);

}  // namespace zoka

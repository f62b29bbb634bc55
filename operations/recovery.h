// Recovering a recording: reads any PCM WAV file with the robust decoder,
// reports every block found, writes the blocks to the temporary tape file
// and offers it for saving. Several recordings (takes) of one tape are
// read alike and merged block by block and chunk by chunk. The deck's
// "Recover a recording..." and `zoka-tape recover` both run it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/wave_reader.h"
#include "operations/outcome.h"
#include "operations/recovery_timeline.h"
#include "operations/reporter.h"
#include "operations/tape_saving.h"
#include "operations/tape_structure.h"
#include "signal/robust_decoder.h"

namespace zoka {

struct RecoverRequest {
    std::vector<std::filesystem::path> Recordings;  // one or more takes of one tape
    std::filesystem::path TempFolder;               // empty when there is none
    ChooseSaveName ChooseName;                      // asked once the tape is in the temporary folder
};

struct Recovery {
    enum class Verdict {
        Unreadable,    // the file could not be read as a recording
        NothingFound,  // no block in it
        Failed,        // blocks found, some of them not good or missing
        Good,          // every chunk of every block passes its CRC
        NotSaved,      // the tape file could not be written, or not under the name chosen
    };
    Verdict Result = Verdict::Unreadable;
    Outcome Ended;                      // the closing line and the files
    WaveLayout Layout;                  // of the first take
    std::string Problem;                // why the file was unreadable
    RecoveredTape Tape;                 // every block found, also those beyond the 31 a tape file holds
    std::vector<MissingBlock> Missing;  // blocks the order of the others says are missing
    RecoveryTimeline Timeline;          // the picture of it, on the first take's time
};

// One line about a block, as the report shows it after "....Block n: ";
// `severalTakes` says which takes gave it instead of its speed and place.
std::string DescribeRecoveredBlock(const RecoveredBlock& block, bool severalTakes = false);

// The takes of one tape merged, and the blocks that the order of the merged
// blocks says are missing; `firstTakeSeconds` is the first take's length.
struct MergedRecording {
    RecoveredTape Tape;
    std::vector<MissingBlock> Missing;
    // How far each take's times lie after the first take's; none for a take
    // that shares no good block with the first.
    std::vector<std::optional<double>> Shifts;
    // Every block found is good and none is missing: the recovery is complete.
    bool Complete() const { return Tape.AllGood() && Missing.empty(); }
};
MergedRecording MergeAndCheck(std::vector<RecoveredTape> takes, double firstTakeSeconds);

// Reads, merges and reports every block, then saves them (SaveTapeBlocks).
// Complete only when every block is good and every block reached the tape.
Recovery RecoverRecording(const RecoverRequest& request, Reporter& reporter);

// The first half of RecoverRecording: the blocks read and reported, the
// verdict Good or Failed (or how it ended before), nothing written yet.
Recovery ReadRecordings(const RecoverRequest& request, Reporter& reporter);

// The second half: the blocks with bytes saved as one or more tape files.
Outcome SaveRecoveredTape(const Recovery& recovery, const RecoverRequest& request, Reporter& reporter);
// What SaveRecoveredTape saves, for a caller that adds to the verdict.
TapeBlocksToSave RecoveredTapeToSave(const Recovery& recovery, const RecoverRequest& request);

// The lines that end a recovery that found no block.
void ReportNothingFound(Reporter& reporter);

}  // namespace zoka

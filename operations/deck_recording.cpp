#include "operations/deck_recording.h"

#include <string>
#include <vector>

#include "operations/recovery.h"
#include "operations/tape_saving.h"

namespace zoka {

namespace {

std::string Blocks(std::int32_t count) { return std::to_string(count) + (count == 1 ? " good block" : " good blocks"); }

}  // namespace

DeckRecording DecodeDeckRecording(const DecodeRequest& request, Reporter& reporter) {
    DeckRecording result;
    const GatheredTape gathered = GatherRecording(request, reporter);
    // A recording that can't be read: the recovery would fail the same way.
    if (!gathered.Ready && gathered.Ended.End == Ending::Terminated) {
        result.Ended = gathered.Ended;
        return result;
    }
    const TapeBlocksToSave decoderTape = GatheredTapeToSave(gathered, request);
    result.DecoderGood = gathered.GoodBlocks();
    if (gathered.Ready && gathered.Whole()) {
        result.Offered = DeckRecording::Source::Decoder;
        result.Ended = SaveTapeBlocks(decoderTape, reporter);
        return result;
    }

    if (gathered.Ready) {
        // A block that never ended counts as one more block, and a failed one.
        const int unfinished = gathered.UnfinishedBytes > 0 ? 1 : 0;
        if (gathered.FailedBlocks + unfinished > 0) {
            reporter.Line(".." + std::to_string(gathered.FailedBlocks + unfinished) + " of " +
                          std::to_string(gathered.Blocks.size() + unfinished) +
                          " blocks failed their chunk CRCs: trying recovery");
        } else {
            reporter.Line(".." + MissingCount(static_cast<std::size_t>(gathered.MissingBlocks)) + ": trying recovery");
        }
    }
    result.RecoveryRun = true;
    const RecoverRequest recoverRequest{{request.Recording}, request.TempFolder, request.ChooseName};
    const Recovery recovery = ReadRecordings(recoverRequest, reporter);
    if (recovery.Result == Recovery::Verdict::NothingFound) ReportNothingFound(reporter);
    if (recovery.Result != Recovery::Verdict::Unreadable) result.Timeline = recovery.Timeline;
    const bool recovered = recovery.Result == Recovery::Verdict::Good || recovery.Result == Recovery::Verdict::Failed;
    if (recovered) result.RecoveredGood = recovery.Tape.GoodBlocks();

    // The tape with more good blocks is offered. A tie keeps the decoder's,
    // unless only the recovery's holds nothing but good blocks (the decoder
    // saw a block there that it could not read).
    const bool recoveredWhole = recovery.Result == Recovery::Verdict::Good;
    const bool recoveryBetter =
        result.RecoveredGood > result.DecoderGood || (result.RecoveredGood == result.DecoderGood && recoveredWhole);
    if (recovered && (recoveryBetter || decoderTape.Blocks.empty())) {
        result.Offered = DeckRecording::Source::Recovery;
        reporter.Line("..Offering the recovered tape (" + Blocks(result.RecoveredGood) +
                      "; the deck decoder's: " + std::to_string(result.DecoderGood) + ")");
        result.Ended = SaveRecoveredTape(recovery, recoverRequest, reporter);
        return result;
    }
    if (decoderTape.Blocks.empty()) {
        // Neither found a block with bytes: the recovery's closing line stands.
        result.Ended = recovery.Ended;
        return result;
    }
    result.Offered = DeckRecording::Source::Decoder;
    reporter.Line("..Offering the deck decoder's tape (" + Blocks(result.DecoderGood) +
                  "; the recovery's: " + std::to_string(result.RecoveredGood) + ")");
    result.Ended = SaveTapeBlocks(decoderTape, reporter);
    return result;
}

}  // namespace zoka

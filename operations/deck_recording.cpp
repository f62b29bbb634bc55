#include "operations/deck_recording.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "format/block_check.h"
#include "format/plain_file.h"
#include "format/tape_format.h"
#include "operations/recovery.h"
#include "operations/temp_result.h"

namespace zoka {

namespace {

namespace fs = std::filesystem;

// Where the decoder's tape waits while the recovery writes its own.
constexpr char kDecoderTapeName[] = "~zokamp-deck.tap";

// Good blocks (every chunk passes its CRC) of the tape file at `path`.
std::int32_t GoodBlocksIn(const fs::path& path) {
    const std::optional<std::vector<std::uint8_t>> file = ReadWholeFile(path, kMaxTapeFileSize);
    if (!file) return 0;
    const TapeFormat tape = TapeFormat::Parse(*file);
    std::int32_t good = 0;
    for (std::int32_t n = 1; n <= tape.BlockCount(); ++n) good += CheckBlock(tape.Block(n)).Good() ? 1 : 0;
    return good;
}

std::string Blocks(std::int32_t count) { return std::to_string(count) + (count == 1 ? " good block" : " good blocks"); }

}  // namespace

DeckRecording DecodeDeckRecording(const DecodeRequest& request, Reporter& reporter) {
    DeckRecording result;
    const GatheredTape gathered = GatherRecording(request, reporter);
    result.DecoderGood = gathered.Blocks - gathered.FailedBlocks;
    const fs::path temp = gathered.Ended.TempFile;
    if (gathered.Ready && gathered.Blocks > 0 && gathered.FailedBlocks == 0) {
        result.Offered = DeckRecording::Source::Decoder;
        result.Ended = OfferResult(reporter, temp, request.ChooseName, SaveWording::Recording);
        return result;
    }
    // A recording that can't be read, or no tape file that can be written:
    // the recovery would fail the same way.
    if (!gathered.Ready && gathered.Ended.End == Ending::Terminated) {
        result.Ended = gathered.Ended;
        return result;
    }

    // The decoder's tape goes aside while the recovery writes its own.
    const fs::path aside = TempFilePath(request.TempFolder, kDecoderTapeName);
    bool decoderTape = false;
    if (gathered.Ready) {
        reporter.Line(".." + std::to_string(gathered.FailedBlocks) + " of " + std::to_string(gathered.Blocks) +
                      " blocks failed their chunk CRCs: trying recovery");
        std::error_code error;
        fs::rename(temp, aside, error);
        decoderTape = !error;
    }
    const auto offerDecoderTape = [&] {
        std::error_code error;
        fs::rename(aside, temp, error);
        result.Offered = DeckRecording::Source::Decoder;
        reporter.Line("..Offering the deck decoder's tape (" + Blocks(result.DecoderGood) +
                      "; the recovery's: " + std::to_string(result.RecoveredGood) + ")");
    };

    result.RecoveryRun = true;
    bool asked = false;
    const ChooseSaveName choose = [&]() -> std::optional<fs::path> {
        // The recovery's tape is in the temporary file now.
        asked = true;
        result.RecoveredGood = GoodBlocksIn(temp);
        if (decoderTape && result.DecoderGood >= result.RecoveredGood) {
            offerDecoderTape();
        } else {
            result.Offered = DeckRecording::Source::Recovery;
            reporter.Line("..Offering the recovered tape (" + Blocks(result.RecoveredGood) +
                          "; the deck decoder's: " + std::to_string(result.DecoderGood) + ")");
        }
        return request.ChooseName ? request.ChooseName() : std::nullopt;
    };
    const Recovery recovery = RecoverRecording({{request.Recording}, request.TempFolder, choose}, reporter);
    result.Ended = recovery.Ended;
    if (!asked && decoderTape) {
        // The recovery found nothing, or could not write its tape: the
        // decoder's is all there is.
        offerDecoderTape();
        result.Ended = OfferResult(reporter, temp, request.ChooseName, SaveWording::Recording);
    }
    DeleteFileQuietly(aside.string());
    return result;
}

}  // namespace zoka

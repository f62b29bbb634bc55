#include "operations/decoding.h"

#include <vector>

#include "format/tape_format.h"
#include "format/wave_file.h"
#include "operations/temp_result.h"
#include "signal/deck_decoder.h"

namespace zoka {

Outcome DecodeRecording(const DecodeRequest& request, Reporter& reporter) {
    Outcome outcome;
    // Every byte after the header is a sample; the recording must fit the
    // header's 32-bit sample count.
    std::optional<std::vector<std::uint8_t>> recording =
        ReadWholeFile(request.Recording, std::int64_t{INT32_MAX} + static_cast<std::int64_t>(kWaveHeaderSize));
    if (!recording || recording->size() < kWaveHeaderSize) {
        ReportError(reporter, kCantReadWave);
        return outcome;
    }

    outcome.TempFile = TempFilePath(request.TempFolder, kTempTapeName);
    TapeFileWriter tape(outcome.TempFile);
    if (!tape.IsOpen()) {
        ReportError(reporter, kCantCreateTape);
        return outcome;
    }
    reporter.Line("Processing file:");
    reporter.Line("TEMP");
    reporter.Line("File type: TEMP");
    reporter.Line("..Gathering TAPE data");

    bool writeFailed = false;
    std::int32_t blocksFound = 0;
    const std::span<const std::uint8_t> samples = std::span(*recording).subspan(kWaveHeaderSize);
    const GatherResult gathered = GatherBlocks(samples, [&](const GatheredBlock& block) {
        ++blocksFound;
        if (blocksFound <= static_cast<std::int32_t>(kMaxBlocks)) {
            reporter.Line("...." + std::to_string(blocksFound) + ". block found");
            if (block.Overflow) {
                reporter.Line("....Block longer than " + std::to_string(kMaxGatheredBlock) +
                              " bytes: the rest was dropped");
            }
            writeFailed = !tape.AddBlock(block.Bytes);
        } else if (blocksFound == static_cast<std::int32_t>(kMaxBlocks) + 1) {
            reporter.Line("....More than " + std::to_string(kMaxBlocks) + " blocks: further blocks not saved");
        }
        return !writeFailed;
    });
    recording.reset();

    if (writeFailed) {
        tape.Abandon();
        ReportError(reporter, kCantCreateTape);
        return outcome;
    }
    reporter.Line("..Gathering complete");
    if (gathered.BlocksFound == 0 && gathered.UnfinishedBytes == 0) {
        tape.Abandon();
        reporter.Line("..No TAPE data found");
        reporter.Line(kProcessAborted);
        outcome.End = Ending::Aborted;
        return outcome;
    }
    if (!tape.Finish()) {
        ReportError(reporter, kCantCreateTape);
        return outcome;
    }
    return OfferResult(reporter, outcome.TempFile, request.ChooseName, SaveWording::Recording);
}

}  // namespace zoka

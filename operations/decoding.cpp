#include "operations/decoding.h"

#include <algorithm>
#include <memory>

#include "format/block_check.h"
#include "format/plain_file.h"
#include "format/tape_format.h"
#include "format/wave_file.h"
#include "operations/temp_result.h"
#include "signal/deck_decoder.h"

namespace zoka {

namespace {

// Samples read and decoded at a time.
constexpr std::size_t kReadPiece = std::size_t{1} << 16;

}  // namespace

Outcome DecodeRecording(const DecodeRequest& request, Reporter& reporter) {
    const GatheredTape gathered = GatherRecording(request, reporter);
    if (!gathered.Ready) return gathered.Ended;
    return OfferResult(reporter, gathered.Ended.TempFile, request.ChooseName, SaveWording::Recording);
}

GatheredTape GatherRecording(const DecodeRequest& request, Reporter& reporter) {
    GatheredTape result;
    Outcome& outcome = result.Ended;
    // Every byte after the header is a sample; the recording must fit the
    // header's 32-bit sample count.
    PlainFile recording = PlainFile::OpenRead(request.Recording);
    const std::int64_t length = recording.IsOpen() ? recording.Length() : -1;
    WaveHeader header{};
    if (length < static_cast<std::int64_t>(kWaveHeaderSize) ||
        length > std::int64_t{INT32_MAX} + static_cast<std::int64_t>(kWaveHeaderSize) || !recording.Read(header)) {
        ReportError(reporter, kCantReadWave);
        return result;
    }

    outcome.TempFile = TempFilePath(request.TempFolder, kTempTapeName);
    TapeFileWriter tape(outcome.TempFile);
    if (!tape.IsOpen()) {
        ReportError(reporter, kCantCreateTape);
        return result;
    }
    reporter.Line("Processing file:");
    reporter.Line("TEMP");
    reporter.Line("File type: TEMP");
    reporter.Line("..Gathering TAPE data");

    bool writeFailed = false;
    std::int32_t blocksFound = 0;
    DeckDecoder decoder([&](const GatheredBlock& block) {
        ++blocksFound;
        if (blocksFound <= static_cast<std::int32_t>(kMaxBlocks)) {
            reporter.Line("...." + std::to_string(blocksFound) + ". block found");
            if (block.Overflow) {
                reporter.Line("....Block longer than " + std::to_string(kMaxGatheredBlock) +
                              " bytes: the rest was dropped");
            }
            writeFailed = !tape.AddBlock(block.Bytes);
            ++result.Blocks;
            // A block without chunk structure has no CRC that could fail.
            const BlockCheck check = CheckBlock(block.Bytes);
            if (check.BlockKind != BlockCheck::Kind::Unstructured && !check.Good()) ++result.FailedBlocks;
        } else if (blocksFound == static_cast<std::int32_t>(kMaxBlocks) + 1) {
            reporter.Line("....More than " + std::to_string(kMaxBlocks) + " blocks: further blocks not saved");
        }
        return !writeFailed;
    });
    // The recording goes through one buffer a piece at a time, so memory
    // stays the same however long it is. The samples are the bytes the
    // length promised: a file that shrinks or fails while being read is
    // unreadable, as when it was read whole.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadPiece);
    std::int64_t left = length - static_cast<std::int64_t>(kWaveHeaderSize);
    while (left > 0 && !decoder.Stopped()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadPiece));
        const std::size_t got = recording.ReadSome(std::span(buffer.get(), want));
        if (got == 0) break;
        decoder.Feed(std::span(buffer.get(), got));
        left -= static_cast<std::int64_t>(got);
    }
    if (left > 0 && !decoder.Stopped()) {
        tape.Abandon();
        ReportError(reporter, kCantReadWave);
        return result;
    }
    recording.Close();
    const GatherResult gathered = decoder.Finish();

    if (writeFailed) {
        tape.Abandon();
        ReportError(reporter, kCantCreateTape);
        return result;
    }
    reporter.Line("..Gathering complete");
    if (gathered.BlocksFound == 0 && gathered.UnfinishedBytes == 0) {
        tape.Abandon();
        reporter.Line("..No TAPE data found");
        reporter.Line(kProcessAborted);
        outcome.End = Ending::Aborted;
        return result;
    }
    if (!tape.Finish()) {
        ReportError(reporter, kCantCreateTape);
        return result;
    }
    result.Ready = true;
    return result;
}

}  // namespace zoka

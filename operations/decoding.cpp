#include "operations/decoding.h"

#include <algorithm>
#include <memory>
#include <span>

#include "format/block_check.h"
#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/wave_file.h"
#include "operations/tape_saving.h"
#include "operations/tape_structure.h"
#include "signal/deck_decoder.h"

namespace zoka {

namespace {

// Samples read and decoded at a time.
constexpr std::size_t kReadPiece = std::size_t{1} << 16;
// The deck records 44100 samples per second.
constexpr double kDeckRate = 44100.0;

// The largest recording a WAV header can state: its 32-bit data size.
constexpr std::int64_t kMaxRecordingBytes = std::int64_t{UINT32_MAX} + static_cast<std::int64_t>(kWaveHeaderSize);

// Reports what is wrong with gathered block n, whose chunks `check` has
// walked, if anything; true when it is good.
bool CheckGatheredBlock(std::span<const std::uint8_t> bytes, const BlockCheck& check, bool overflow, std::int32_t n,
                        Reporter& reporter) {
    const std::string name = "....Block " + std::to_string(n) + ": ";
    if (bytes.empty()) {
        // An empty entry would end the tape's block table there.
        reporter.Line(name + "no bytes, not saved");
        return false;
    }
    if (overflow) {
        reporter.Line("....Block longer than " + std::to_string(kMaxGatheredBlock) + " bytes: the rest was dropped");
        return false;
    }
    if (check.BlockKind == BlockCheck::Kind::Unstructured) {
        reporter.Line(name + "no block structure");
        return false;
    }
    if (!check.Good()) {
        reporter.Line(name + std::to_string(check.Chunks - check.GoodChunks) + " of " + std::to_string(check.Chunks) +
                      " chunks failed their CRCs");
        return false;
    }
    return true;
}

}  // namespace

Outcome DecodeRecording(const DecodeRequest& request, Reporter& reporter) {
    const GatheredTape gathered = GatherRecording(request, reporter);
    if (!gathered.Ready) return gathered.Ended;
    if (!gathered.Whole()) reporter.Line("..Use zoka-tape recover");
    return SaveTapeBlocks(GatheredTapeToSave(gathered, request), reporter);
}

TapeBlocksToSave GatheredTapeToSave(const GatheredTape& gathered, const DecodeRequest& request) {
    TapeBlocksToSave save;
    // A block of no bytes has been reported; in a table it would end it.
    for (const std::vector<std::uint8_t>& block : gathered.Blocks) {
        if (!block.empty()) save.Blocks.emplace_back(block);
    }
    save.Whole = gathered.Whole();
    save.TempFolder = request.TempFolder;
    save.ChooseName = request.ChooseName;
    save.Inputs = {{request.Recording, "the recording"}};
    return save;
}

GatheredTape GatherRecording(const DecodeRequest& request, Reporter& reporter) {
    GatheredTape result;
    Outcome& outcome = result.Ended;
    // Every byte after the header is a sample; the recording must fit the
    // header's 32-bit data size.
    const std::string recordingName = Utf8FromPath(request.Recording);
    PlainFile recording = PlainFile::OpenRead(request.Recording);
    const std::int64_t length = recording.IsOpen() ? recording.Length() : -1;
    WaveHeader header{};
    if (!recording.IsOpen()) {
        ReportError(reporter, kCantReadWave, recordingName, recording.Problem());
        return result;
    }
    if (length < static_cast<std::int64_t>(kWaveHeaderSize) || !recording.Read(header)) {
        ReportError(reporter, kCantReadWave, recordingName, "shorter than a WAVE header");
        return result;
    }
    if (length > kMaxRecordingBytes) {
        ReportError(reporter, kCantReadWave, recordingName, "longer than a WAVE file can be (4 GiB)");
        return result;
    }
    reporter.Line("Processing file:");
    reporter.Line("TEMP");
    reporter.Line("File type: TEMP");
    reporter.Line("..Gathering TAPE data");

    std::vector<PlacedBlock> placed;
    DeckDecoder decoder([&](const GatheredBlock& block) {
        const auto n = static_cast<std::int32_t>(result.Blocks.size()) + 1;
        reporter.Line("...." + std::to_string(n) + ". block found");
        result.Blocks.emplace_back(block.Bytes.begin(), block.Bytes.end());
        const BlockCheck check = CheckBlock(block.Bytes);
        const bool good = CheckGatheredBlock(block.Bytes, check, block.Overflow, n, reporter);
        if (!good) ++result.FailedBlocks;
        placed.push_back(PlaceBlock(check, good, static_cast<double>(block.StartSample) / kDeckRate,
                                    static_cast<double>(block.EndSample) / kDeckRate));
        return true;
    });
    // The recording goes through one buffer a piece at a time, so memory
    // stays the same however long it is. The samples are the bytes the
    // length promised: a file that shrinks or fails while being read is
    // unreadable, as when it was read whole.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadPiece);
    std::int64_t left = length - static_cast<std::int64_t>(kWaveHeaderSize);
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kReadPiece));
        const std::size_t got = recording.ReadSome(std::span(buffer.get(), want));
        if (got == 0) break;
        decoder.Feed(std::span(buffer.get(), got));
        left -= static_cast<std::int64_t>(got);
    }
    if (left > 0) {
        ReportError(reporter, kCantReadWave, recordingName,
                    recording.Failed() ? recording.Problem() : "the file ended early");
        return result;
    }
    recording.Close();
    const GatherResult gathered = decoder.Finish();
    result.UnfinishedBytes = gathered.UnfinishedBytes;
    // A block that began and never ended may be the one the order misses.
    if (gathered.UnfinishedBytes == 0) {
        const double seconds = static_cast<double>(length - static_cast<std::int64_t>(kWaveHeaderSize)) / kDeckRate;
        const std::vector<MissingBlock> missing = FindMissingBlocks(placed, seconds);
        for (const MissingBlock& block : missing) reporter.Line(block.Line);
        result.MissingBlocks = static_cast<std::int32_t>(missing.size());
    }

    reporter.Line("..Gathering complete");
    if (result.Blocks.empty() && gathered.UnfinishedBytes == 0) {
        reporter.Line("..No TAPE data found");
        reporter.Line(kProcessAborted);
        outcome.End = Ending::Aborted;
        return result;
    }
    if (gathered.UnfinishedBytes > 0) {
        reporter.Line("..A block began and never ended: " + std::to_string(gathered.UnfinishedBytes) +
                      " bytes not saved");
    }
    if (result.FailedBlocks > 0) {
        reporter.Line(".." + std::to_string(result.FailedBlocks) + " of " + std::to_string(result.Blocks.size()) +
                      " blocks failed");
    }
    if (result.MissingBlocks > 0) reporter.Line(".." + MissingCount(static_cast<std::size_t>(result.MissingBlocks)));
    result.Ready = true;
    return result;
}

}  // namespace zoka

#include "operations/playback.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/wave_file.h"
#include "operations/tape_contents.h"
#include "operations/tape_reading.h"
#include "operations/temp_result.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

WaveHeader DeckWaveHeader() { return MakeWaveHeader(kSampleRate, 1, 1); }

}  // namespace

const char* SpeedLine(TapeSpeed speed) {
    switch (speed) {
        case TapeSpeed::Half: return "..Speed: HALF";
        case TapeSpeed::Max: return "..Speed: MAX";
        case TapeSpeed::Normal: break;
    }
    return "..Speed: NORMAL";
}

Outcome BuildPlayback(const PlaybackRequest& request, Reporter& reporter) {
    Outcome outcome;
    if (!request.Output.empty() &&
        RefuseInputAsTarget(reporter, request.Output, "WAVE", {{request.Tape, "the tape"}})) {
        return outcome;
    }
    const std::optional<TapeFormat> tape = ReadTape(request.Tape, reporter);
    if (!tape) return outcome;
    if (tape->BlockCount() == 0) {
        // A signal of no block would load nothing, and say nothing of why.
        reporter.Line(tape->Data.empty() && !tape->HasSignature ? "..Empty file: nothing to play"
                                                                : "..No block to play");
        reporter.Line(kProcessTerminated);
        return outcome;
    }

    std::int32_t firstBlock = 1;
    if (!request.From.empty()) {
        const TapeContents contents(*tape);
        const TapeFile* file = contents.Find(request.From);
        const std::string label = TapeLabel(Utf8FromPath(request.Tape.filename()));
        if (file == nullptr) {
            const std::size_t files = contents.Files().size();
            // A number as it is, a name in quotes as the block lines show names.
            const bool number = request.From.find_first_not_of("0123456789") == std::string::npos;
            const std::string asked = VisibleText(request.From);
            reporter.Line("..No file " + (number ? asked : "\"" + asked + "\"") + " on " + label + ", which holds " +
                          std::to_string(files) + (files == 1 ? " file" : " files"));
            reporter.Line(kProcessTerminated);
            return outcome;
        }
        firstBlock = file->FirstBlock;
        reporter.Line("..From file " + std::to_string(file->Number) +
                      (file->HasHeader ? " \"" + file->Name + "\"" : std::string()) + ", block " +
                      std::to_string(firstBlock));
    }

    reporter.Line(SpeedLine(request.Speed));
    reporter.Line("..Building audio...");
    // With an Output the signal goes into a hidden file beside it, so it is
    // written once; without one into the temporary audio file the deck plays.
    fs::path partial;
    std::error_code error;
    if (!request.Output.empty()) {
        // A folder of that name can't be replaced: fail before any work.
        if (!fs::is_directory(request.Output, error)) partial = PartialPathBeside(request.Output);
    } else {
        outcome.TempFile = TempFilePath(request.TempFolder, kTempWaveName);
    }
    std::optional<WaveFileWriter> wave;
    if (!partial.empty() || !outcome.TempFile.empty()) {
        wave.emplace(partial.empty() ? outcome.TempFile : partial, DeckWaveHeader());
    }
    // The hidden file beside the Output goes on every failure.
    const fs::path shownPath = request.Output.empty() ? outcome.TempFile : request.Output;
    const auto fail = [&](std::string problem = {}) {
        if (problem.empty() && wave) problem = wave->Problem();
        if (problem.empty() && shownPath.empty()) problem = "no private temporary folder";
        if (problem.empty() && fs::is_directory(request.Output, error)) problem = "Is a directory";
        if (wave) wave->Abandon();
        if (!partial.empty()) DeleteFileQuietly(partial);
        ReportError(reporter, kCantCreateWave, Utf8FromPath(shownPath), problem);
        return outcome;
    };
    if (!wave || !wave->IsOpen()) return fail();
    reporter.Line("....RIFF header written");

    const CycleLengths lengths = CycleLengthsFor(request.Speed);
    const std::int32_t blocks = tape->BlockCount();
    // Progress runs over the bytes from the first block played on.
    const std::int64_t totalBytes =
        tape->DataLength() - (firstBlock > 1 ? tape->BlockTableEntry(static_cast<std::size_t>(firstBlock - 1)) : 0);
    std::int64_t doneBytes = 0;
    // One buffer for every block, as large as the largest block can need;
    // the encoder writes every sample it returns, so it starts unfilled.
    std::size_t room = 0;
    for (std::int32_t n = firstBlock; n <= blocks; ++n) {
        room = std::max(room, EncodeRoom(lengths, static_cast<std::int64_t>(tape->Block(n).size()), n > 1));
    }
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    // Each block as in the whole tape's signal: from a later file on, the
    // first block played keeps the gap it has there.
    for (std::int32_t n = firstBlock; n <= blocks; ++n) {
        const std::size_t count = EncodeBlockInto(tape->Block(n), n > 1, lengths, std::span(buffer.get(), room),
                                                  [&] { reporter.Progress(doneBytes++, totalBytes); });
        if (!wave->Append(std::span(buffer.get(), count))) return fail();
        reporter.Line("....Block " + std::to_string(n) + " written");
    }
    if (!wave->Finish()) return fail();
    if (std::error_code renameError; !partial.empty() && !RenameOnto(partial, request.Output, renameError)) {
        ReportError(reporter, kCantCreateWave, Utf8FromPath(request.Output), SystemProblem(renameError));
        return outcome;
    }
    reporter.Line("..Audio built");
    outcome.Produced = partial.empty() ? outcome.TempFile : request.Output;
    // Blocks of a damaged table that lie outside the tape are not in the signal.
    if (const std::int32_t listed = tape->ListedBlocks(); listed != blocks) {
        reporter.Line(listed == blocks + 1
                          ? "..Block " + std::to_string(listed) + " not played"
                          : "..Blocks " + std::to_string(blocks + 1) + " to " + std::to_string(listed) + " not played");
        reporter.Line(kProcessTerminated);
        return outcome;
    }
    reporter.Line(kProcessComplete);
    outcome.End = Ending::Complete;
    return outcome;
}

Outcome CreateRecordingFile(const std::filesystem::path& tempFolder, Reporter& reporter) {
    Outcome outcome;
    reporter.Line("Generating file:");
    reporter.Line("TEMP");
    reporter.Line("..File type: TEMP");
    reporter.Line("..Buiding audio...");
    outcome.TempFile = TempFilePath(tempFolder, kTempWaveName);
    WaveFileWriter wave(outcome.TempFile, DeckWaveHeader());
    if (!wave.IsOpen()) {
        ReportError(reporter, kCantCreateWave, Utf8FromPath(outcome.TempFile),
                    outcome.TempFile.empty() ? "no private temporary folder" : wave.Problem());
        return outcome;
    }
    reporter.Line("....RIFF header written");
    reporter.Line("..Audio built");
    reporter.Line("Generating complete");
    // The header alone fixes the format; the sound device writes the rest.
    wave.Close();
    outcome.End = Ending::Complete;
    outcome.Produced = outcome.TempFile;
    return outcome;
}

}  // namespace zoka

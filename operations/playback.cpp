#include "operations/playback.h"

#include <vector>

#include "format/wave_file.h"
#include "operations/tape_reading.h"
#include "operations/temp_result.h"

namespace zoka {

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
    const std::optional<TapeFormat> tape = ReadTape(request.Tape, reporter);
    if (!tape) return outcome;

    reporter.Line(SpeedLine(request.Speed));
    reporter.Line("..Building audio...");
    outcome.TempFile = TempFilePath(request.TempFolder, kTempWaveName);
    WaveFileWriter wave(outcome.TempFile, DeckWaveHeader());
    if (!wave.IsOpen()) {
        ReportError(reporter, kCantCreateWave);
        return outcome;
    }
    reporter.Line("....RIFF header written");

    const CycleLengths lengths = CycleLengthsFor(request.Speed);
    const std::int32_t blocks = tape->BlockCount();
    const std::int64_t totalBytes = tape->DataLength();
    std::int64_t doneBytes = 0;
    std::vector<std::uint8_t> samples;
    for (std::int32_t n = 1; n <= blocks; ++n) {
        EncodeBlock(tape->Block(n), n > 1, lengths, samples, [&] { reporter.Progress(doneBytes++, totalBytes); });
        if (!wave.Append(samples)) {
            ReportError(reporter, kCantCreateWave);
            return outcome;
        }
        reporter.Line("....Block " + std::to_string(n) + " written");
    }
    if (!wave.Finish()) {
        ReportError(reporter, kCantCreateWave);
        return outcome;
    }
    reporter.Line("..Audio built");
    reporter.Line(kProcessComplete);
    outcome.End = Ending::Complete;
    outcome.Produced = outcome.TempFile;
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
        ReportError(reporter, kCantCreateWave);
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

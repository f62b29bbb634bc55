// The audio files the deck plays and records: a tape's playback signal, and
// the header-only file a recording starts from.
#pragma once

#include <filesystem>

#include "operations/outcome.h"
#include "operations/reporter.h"
#include "signal/encoder.h"

namespace zoka {

struct PlaybackRequest {
    std::filesystem::path Tape;
    TapeSpeed Speed = TapeSpeed::Normal;
    std::filesystem::path TempFolder;  // the private temporary folder; empty when there is none
};

// Reads the tape and writes its signal into the temporary audio file,
// reporting each block. Complete: Produced is the audio file. TempFile is
// the audio file once its creation was tried.
Outcome BuildPlayback(const PlaybackRequest& request, Reporter& reporter);

// Writes the header-only audio file that fixes the format of a recording
// (8-bit mono PCM at 44100 samples per second). Complete: Produced is it.
Outcome CreateRecordingFile(const std::filesystem::path& tempFolder, Reporter& reporter);

// The report line that names a speed.
const char* SpeedLine(TapeSpeed speed);

}  // namespace zoka

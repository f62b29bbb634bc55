// The audio files the deck plays and records: a tape's playback signal, and
// the header-only file a recording starts from.
#pragma once

#include <filesystem>
#include <string>

#include "operations/outcome.h"
#include "operations/reporter.h"
#include "signal/encoder.h"

namespace zoka {

struct PlaybackRequest {
    std::filesystem::path Tape;
    TapeSpeed Speed = TapeSpeed::Normal;
    std::filesystem::path TempFolder;  // the private temporary folder; empty when there is none
    // Where the signal is to end up; empty to leave it in the temporary
    // folder (the deck plays it from there).
    std::filesystem::path Output = {};
    // The file the signal starts from, a number or a name as
    // TapeContents::Find takes them; empty for the tape's start. The signal
    // is then the whole tape's from where that file's header block starts,
    // its gap included, sample for sample.
    std::string From = {};
};

// Reads the tape and writes its signal, reporting each block. A From that
// names no file of the tape is refused before anything is written. Without an
// Output the signal goes into the temporary audio file; complete, Produced
// is that file, and TempFile is it once its creation was tried.
//
// With an Output the signal is written once, into a hidden file beside it
// that is renamed onto it when complete and removed on any failure, so the
// Output is either the whole signal or untouched; complete, Produced is the
// Output. No temporary folder is needed then. A file that can't be made
// beside the Output is "Can't create WAVE", like the temporary audio file.
Outcome BuildPlayback(const PlaybackRequest& request, Reporter& reporter);

// Writes the header-only audio file that fixes the format of a recording
// (8-bit mono PCM at 44100 samples per second). Complete: Produced is it.
Outcome CreateRecordingFile(const std::filesystem::path& tempFolder, Reporter& reporter);

// The report line that names a speed.
const char* SpeedLine(TapeSpeed speed);

}  // namespace zoka

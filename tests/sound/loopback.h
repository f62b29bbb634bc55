// A tape of several blocks, its signal, and the decoding of a recording, for
// the tests that send the signal through the sound server.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "conversion/block_fixture.h"
#include "format/wave_file.h"
#include "operations/decoding.h"
#include "operations/playback.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka::test {

// Starts recording the monitor of the sink `sink` (the test sink unless
// told) into `raw` (8-bit mono at 44100 samples per second), through the
// sound server's own client, which the server lets fall `latencyMs` behind.
inline void StartMonitorRecording(QProcess& monitor, const QString& raw, int latencyMs = 10,
                                  const QString& sink = QStringLiteral("zoka_sink")) {
    monitor.setStandardOutputFile(raw);
    monitor.start(QStringLiteral("parec"),
                  {QStringLiteral("--raw"), QStringLiteral("--format=u8"), QStringLiteral("--channels=1"),
                   QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=%1").arg(latencyMs),
                   QStringLiteral("-d"), sink + QStringLiteral(".monitor")});
}

// Starts playing the wave file `wave` into the test sink, through the sound
// server's own client.
inline void StartPlayingIntoSink(QProcess& player, const QString& wave) {
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("zoka_sink"), wave});
}

// Two files of one data block each, of different lengths and contents (all
// zeros; all ones, then mixed): about 18 s of signal at Normal speed.
inline std::vector<Bytes> LoopbackBlocks() {
    Bytes last(40, 0xFF);
    const Bytes random = RandomBytes(560, 2024);
    last.insert(last.end(), random.begin(), random.end());
    return {HeaderBlock("LOOPBACK"), DataBlock(Bytes(40, 0x00)), HeaderBlock("LOOPBACK"), DataBlock(last)};
}

// Writes the tape file "loopback.tap" of `blocks` in `tree` and encodes it at
// Normal speed; returns the wave file's path.
inline std::string EncodeTape(const TempTree& tree, const std::vector<Bytes>& blocks) {
    const std::filesystem::path tape = tree / "loopback.tap";
    WriteFile(tape, TapeOfBlocks(blocks));
    RecordingReporter reporter;
    const Outcome outcome = BuildPlayback({tape, TapeSpeed::Normal, tree.Folder()}, reporter);
    return outcome.Produced.string();
}

// Writes "recording.wav" in `tree`, a wave file with no samples yet, for a
// recording to be saved into; returns its path.
inline std::filesystem::path EmptyRecording(const TempTree& tree) {
    const std::filesystem::path recording = tree / "recording.wav";
    WriteFile(recording, WaveFile({}));
    return recording;
}

// Decodes the wave file `wave` (bytes) as the deck does after a recording,
// saving under "decoded.tap"; returns the blocks of the saved tape file.
inline std::vector<Bytes> DecodeRecording(const TempTree& tree, const Bytes& wave) {
    const std::filesystem::path recording = tree / "decode.wav";
    const std::filesystem::path saved = tree / "decoded.tap";
    WriteFile(recording, wave);
    RecordingReporter reporter;
    ScriptedSaveName save{saved};
    zoka::DecodeRecording({recording, tree.Folder(), save.Chooser()}, reporter);
    if (!std::filesystem::exists(saved)) return {};
    return BlocksOf(ReadFile(saved));
}

}  // namespace zoka::test

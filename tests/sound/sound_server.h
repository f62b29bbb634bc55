// The test sound server that with_pulse_server.sh runs: stopping it and
// starting it again, for the tests of a server that goes away; sound sent
// out through the sink while its monitor is recorded and decoded, and a
// wave file played into the sink while a device records it.
#pragma once

#include <filesystem>
#include <vector>

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "deck/qt/sound_device.h"
#include "sound/loopback.h"

namespace zoka::test {

// Generous: a run of the test tape lasts about 15 s.
constexpr int kServerRunTimeoutMs = 120000;
constexpr int kServerStartTimeoutMs = 20000;

// The mode read at each report, the way the deck reads it.
class ReportLog : public QObject {
public:
    explicit ReportLog(WaveDevice& device) : device_(device) {
        QObject::connect(&device, &WaveDevice::OnNotify, this, [this] { Modes.push_back(device_.Mode()); });
    }
    std::vector<DeviceMode> Modes;

private:
    WaveDevice& device_;
};

// A device open on `file`, with the reports it delivers.
struct OpenDevice {
    explicit OpenDevice(const std::filesystem::path& file) {
        device.Notify = true;
        device.FileName = QString::fromStdString(file.string());
        device.Open();
    }
    SoundDevice device;
    ReportLog reports{device};
};

// Runs the command line with_pulse_server.sh left in `variable`.
inline void RunServerCommand(const char* variable) {
    const QString command = QProcessEnvironment::systemEnvironment().value(QString::fromUtf8(variable));
    QVERIFY2(!command.isEmpty(), "run by with_pulse_server.sh");
    QCOMPARE(QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), command}), 0);
}

inline bool ServerAnswers() { return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) == 0; }

// Stops the server and waits until it no longer answers.
inline void KillServer() {
    RunServerCommand("ZOKA_PULSE_KILL");
    QTRY_VERIFY_WITH_TIMEOUT(!ServerAnswers(), 10000);
}

inline void StartServerAgain() { RunServerCommand("ZOKA_PULSE_START_AGAIN"); }

// Records the sink's monitor into `raw` while `play` sends sound into the
// sink, and decodes what the monitor carried into `decoded`.
template <typename Play>
void RecordMonitorWhile(const TempTree& tree, const QString& raw, std::vector<Bytes>& decoded, Play play) {
    QProcess monitor;
    StartMonitorRecording(monitor, raw);
    QVERIFY(monitor.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(raw).size() > 0, kServerStartTimeoutMs);
    play();
    if (QTest::currentTestFailed()) return;
    monitor.terminate();
    QVERIFY(monitor.waitForFinished(kServerStartTimeoutMs));
    decoded = DecodeRecording(tree, WaveFile(ReadFile(raw.toStdString())));
}

// Plays the file the device is open on to its end while the sink's monitor
// is recorded into `raw`, and decodes what the monitor carried into
// `decoded`.
inline void PlayThroughMonitor(SoundDevice& device, const ReportLog& reports, const TempTree& tree, const char* raw,
                               std::vector<Bytes>& decoded) {
    RecordMonitorWhile(tree, QString::fromStdString((tree / raw).string()), decoded, [&] {
        const std::size_t before = reports.Modes.size();
        device.Play();
        QVERIFY2(reports.Modes.size() == before, "a report was delivered inside a command");
        QTRY_VERIFY_WITH_TIMEOUT(reports.Modes.size() > before && reports.Modes.back() == DeviceMode::Stopped,
                                 kServerRunTimeoutMs);
        QCOMPARE(reports.Modes[before], DeviceMode::Playing);
        QVERIFY2(device.LossText().isEmpty(), qPrintable(device.LossText()));
        QCOMPARE(device.SamplesDone(), static_cast<std::int64_t>(device.RunSamples().size()));
    });
}

// Plays the wave file `wave` into the sink while `device` records it: from
// the first data the device has taken in to half a second of the silence
// after the tape closes its last cycle.
inline void PlayIntoRecording(const SoundDevice& device, const QString& wave) {
    // Sound reaches the recording only once the first data has come in.
    QTRY_VERIFY_WITH_TIMEOUT(device.RecordedBytes() > 0, kServerStartTimeoutMs);
    QProcess player;
    StartPlayingIntoSink(player, wave);
    QVERIFY(player.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, kServerRunTimeoutMs);
    QCOMPARE(player.exitCode(), 0);
    const qsizetype played = device.RecordedBytes();
    QTRY_VERIFY_WITH_TIMEOUT(device.RecordedBytes() > played + kSampleRate / 2, kServerStartTimeoutMs);
}

// The blocks decoded from the sound against those of the tape, block by
// block.
inline void CompareBlocks(const std::vector<Bytes>& decoded, const std::vector<Bytes>& blocks) {
    QCOMPARE(decoded.size(), blocks.size());
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        QVERIFY2(decoded[n] == blocks[n], qPrintable(QStringLiteral("block %1 differs").arg(n + 1)));
    }
}

}  // namespace zoka::test

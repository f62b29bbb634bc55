// The test sound server that with_pulse_server.sh runs: stopping it and
// starting it again, for the tests of a server that goes away, and playing
// a file through the sound device while its sink's monitor is recorded.
#pragma once

#include <vector>

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "deck/sound_device.h"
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

// Plays the file the device is open on to its end while the sink's monitor
// is recorded into `raw`, and decodes what the monitor carried into
// `decoded`.
inline void PlayThroughMonitor(SoundDevice& device, const ReportLog& reports, const TempTree& tree, const char* raw,
                               std::vector<Bytes>& decoded) {
    const QString monitorFile = QString::fromStdString((tree / raw).string());
    QProcess monitor;
    StartMonitorRecording(monitor, monitorFile);
    QVERIFY(monitor.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(monitorFile).size() > 0, kServerStartTimeoutMs);

    const std::size_t before = reports.Modes.size();
    device.Play();
    QVERIFY2(reports.Modes.size() == before, "a report was delivered inside a command");
    QTRY_VERIFY_WITH_TIMEOUT(reports.Modes.size() > before && reports.Modes.back() == DeviceMode::Stopped,
                             kServerRunTimeoutMs);
    QCOMPARE(reports.Modes[before], DeviceMode::Playing);
    QVERIFY2(device.LossText().isEmpty(), qPrintable(device.LossText()));
    QCOMPARE(device.SamplesDone(), static_cast<std::int64_t>(device.RunSamples().size()));

    monitor.terminate();
    QVERIFY(monitor.waitForFinished(kServerStartTimeoutMs));
    decoded = DecodeRecording(tree, WaveFile(ReadFile(monitorFile.toStdString())));
}

}  // namespace zoka::test

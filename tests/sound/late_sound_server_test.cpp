// A device in a program that started before the sound server (run by
// with_pulse_server.sh, but the device first finds no server): each run
// finds the server as it is at that moment, also after it was gone.
#include <QTest>

#include "deck/qt/sound_device.h"
#include "sound/loopback.h"
#include "sound/sound_server.h"

using namespace zoka;
using namespace zoka::test;

namespace {

// Waits for the report of `mode` after the first `before` reports.
void WaitForReport(const ReportLog& reports, std::size_t before, DeviceMode mode, int timeoutMs) {
    QTRY_VERIFY_WITH_TIMEOUT(reports.Modes.size() > before && reports.Modes.back() == mode, timeoutMs);
}

}  // namespace

class LateSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QByteArray server = qgetenv("PULSE_SERVER");
        QVERIFY2(!server.isEmpty(), "run by with_pulse_server.sh");
        // The device looks for the server now, and finds none.
        qputenv("PULSE_SERVER", "unix:/nonexistent/zoka-no-server");
        std::vector<PulseDevice> devices;
        std::string fallback;
        std::string error;
        QVERIFY(!PulseStream::ListDevices(false, devices, fallback, error));
        // The server is there for everyone else.
        qputenv("PULSE_SERVER", server);
    }

    void playedTapeReachesTheSinkBlockForBlock() {
        TempTree tree;
        const std::vector<Bytes> blocks = LoopbackBlocks();
        OpenDevice open(EncodeTape(tree, blocks));
        std::vector<Bytes> decoded;
        PlayThroughMonitor(open.device, open.reports, tree, "monitor.raw", decoded);
        QCOMPARE(decoded, blocks);
    }

    void recordingOfAPlayedTapeDecodesBlockForBlock() {
        TempTree tree;
        const std::vector<Bytes> blocks = LoopbackBlocks();
        const std::string tape = EncodeTape(tree, blocks);
        const std::filesystem::path recording = EmptyRecording(tree);
        OpenDevice open(recording);
        SoundDevice& device = open.device;

        device.StartRecording();
        QVERIFY2(open.reports.Modes.empty(), "a report was delivered inside a command");
        WaitForReport(open.reports, 0, DeviceMode::Recording, kServerStartTimeoutMs);
        PlayIntoRecording(device, QString::fromStdString(tape));
        QCOMPARE(device.SamplesDone(), static_cast<std::int64_t>(device.RunSamples().size()));

        device.Stop();
        device.Save();
        device.Close();
        const Bytes saved = ReadFile(recording);
        const Bytes expected = WaveFile(Bytes(saved.size() - 44));
        QVERIFY(Bytes(saved.begin(), saved.begin() + 44) == Bytes(expected.begin(), expected.begin() + 44));
        QCOMPARE(DecodeRecording(tree, saved), blocks);
    }

    // PAUSE holds the count where it is, and Resume goes on from there.
    void pauseHoldsTheRunAndResumeGoesOn_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("playback") << false;
        QTest::newRow("recording") << true;
    }
    void pauseHoldsTheRunAndResumeGoesOn() {
        QFETCH(bool, recording);
        TempTree tree;
        const std::filesystem::path file = tree / "run.wav";
        WriteFile(file, WaveFile(Bytes(10 * kSampleRate, 0x80)));
        OpenDevice open(file);
        SoundDevice& device = open.device;
        const DeviceMode running = recording ? DeviceMode::Recording : DeviceMode::Playing;

        recording ? device.StartRecording() : device.Play();
        WaitForReport(open.reports, 0, running, kServerStartTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(device.SamplesDone() > kSampleRate / 2, kServerStartTimeoutMs);
        device.Pause();
        WaitForReport(open.reports, 1, DeviceMode::Paused, kServerStartTimeoutMs);
        // What the server still held, or had in its hands, has come in.
        QTest::qWait(300);
        const std::int64_t held = device.SamplesDone();
        QTest::qWait(1000);
        QCOMPARE(device.SamplesDone(), held);

        device.Resume();
        WaitForReport(open.reports, 2, running, kServerStartTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(device.SamplesDone() > held + kSampleRate / 4, kServerStartTimeoutMs);
        device.Stop();
        WaitForReport(open.reports, 3, DeviceMode::Stopped, kServerStartTimeoutMs);
        const std::int64_t stopped = device.SamplesDone();
        QTest::qWait(300);
        QCOMPARE(device.SamplesDone(), stopped);
        QVERIFY(device.LossText().isEmpty());
    }

    // The server goes away under a recording, stays away longer than Qt
    // would wait, and comes back: the next PLAY plays.
    void serverLostEndsTheRunAndPlayFindsItWhenBack() {
        TempTree tree;
        const std::vector<Bytes> blocks = LoopbackBlocks();
        const std::string tape = EncodeTape(tree, blocks);
        const std::filesystem::path recording = EmptyRecording(tree);
        OpenDevice open(recording);
        SoundDevice& device = open.device;
        OpenDevice player(tape);

        device.StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(device.RecordedBytes() > kSampleRate / 2, kServerStartTimeoutMs);
        KillServer();
        WaitForReport(open.reports, 1, DeviceMode::Stopped, kServerStartTimeoutMs);
        QVERIFY2(device.LossText().startsWith(QStringLiteral("PulseAudio: ")), qPrintable(device.LossText()));
        // What was recorded stays for Save.
        const qsizetype kept = device.RecordedBytes();
        QVERIFY(kept > kSampleRate / 2);
        device.Save();
        QCOMPARE(static_cast<qsizetype>(ReadFile(recording).size()), kept + 44);

        // No server: the device says so.
        QTest::qWait(6000);
        try {
            player.device.Play();
            QFAIL("PLAY went on without a server");
        } catch (const NoSoundServerError&) {
        }
        QCOMPARE(player.device.Mode(), DeviceMode::Stopped);

        StartServerAgain();
        std::vector<Bytes> decoded;
        PlayThroughMonitor(player.device, player.reports, tree, "monitor.raw", decoded);
        QCOMPARE(decoded, blocks);
    }
};

QTEST_GUILESS_MAIN(LateSoundServerTest)
#include "late_sound_server_test.moc"

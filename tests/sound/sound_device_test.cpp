// The sound device on a real sound server: run by with_pulse_server.sh,
// which starts a private PulseAudio server whose null sink's monitor is the
// default input, so that what the device plays can be recorded back and
// what is played into the sink is what the device records.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <vector>

#include "deck/qt/sound_device.h"
#include "sound/loopback.h"
#include "sound/sound_server.h"

using namespace zoka;
using namespace zoka::test;

namespace {

// These are upper bounds: a wait ends as soon as its condition holds, so the full time passes only
// when a test is about to fail.
constexpr int kRunTimeoutMs = kServerRunTimeoutMs;
constexpr int kStartTimeoutMs = kServerStartTimeoutMs;

}  // namespace

// Qt runs the slots in the order declared here, and they share one server. The slots that stop or
// kill it come last, and each brings it back before it plays again or hands over to the next.
class SoundDeviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playedTapeIsRecordedBackBlockForBlock();
    void recordingOfAPlayedTapeDecodesBlockForBlock();
    void pauseResumeAndStopAreReported();
    void openRefusesAFileItCannotUse_data();
    void openRefusesAFileItCannotUse();
    void chosenOutputPlaysAndAGoneOneGivesWayToTheDefault();
    void stopDoesNotWaitOnAHungOrDeadServer_data();
    void stopDoesNotWaitOnAHungOrDeadServer();
    void serverBackAfterItWasGonePlaysAgain();
};

// The monitor is already being recorded when the tape starts, so the first block is not cut off.
// The blocks decoded from that recording must equal those that were encoded.
void SoundDeviceTest::playedTapeIsRecordedBackBlockForBlock() {
    TempTree tree;
    const std::vector<Bytes> blocks = LoopbackBlocks();
    const std::string wave = EncodeTape(tree, blocks);

    std::vector<Bytes> decoded;
    // A failed check inside the lambda returns from the lambda alone. RecordMonitorWhile then sees
    // the failed test, returns early and leaves decoded empty.
    RecordMonitorWhile(tree, QString::fromStdString((tree / "monitor.raw").string()), decoded, [&] {
        OpenDevice open(wave);
        SoundDevice& device = open.device;
        const ReportLog& reports = open.reports;
        device.Play();
        // Reports arrive through the event loop, which has not run since Open, so the log must
        // still be empty here.
        QVERIFY2(reports.Modes.empty(), "a report was delivered inside a command");
        QVERIFY(device.IsOpen());

        // The wait runs the event loop and so lets the reports in. The size is tested first
        // because back() on an empty vector is undefined.
        QTRY_VERIFY_WITH_TIMEOUT(!reports.Modes.empty() && reports.Modes.back() == DeviceMode::Stopped, kRunTimeoutMs);
        QCOMPARE(reports.Modes.front(), DeviceMode::Playing);
        QCOMPARE(device.Mode(), DeviceMode::Stopped);
        device.Close();
        QVERIFY(!device.IsOpen());
    });
    CompareBlocks(decoded, blocks);
}

// The reverse of the loopback above: a separate player feeds the sink and the device records. The
// saved file is read back from disk and decoded, so the header and the samples are both checked as
// written.
void SoundDeviceTest::recordingOfAPlayedTapeDecodesBlockForBlock() {
    TempTree tree;
    const std::vector<Bytes> blocks = LoopbackBlocks();
    const std::string tape = EncodeTape(tree, blocks);
    const std::filesystem::path recording = EmptyRecording(tree);

    OpenDevice open(recording);
    SoundDevice& device = open.device;
    const ReportLog& reports = open.reports;
    device.StartRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!reports.Modes.empty(), kStartTimeoutMs);
    QCOMPARE(reports.Modes.front(), DeviceMode::Recording);
    // Returns only after the player has ended and another half second has been recorded, so
    // stopping next does not cut the last cycle.
    PlayIntoRecording(device, QString::fromStdString(tape));

    device.Stop();
    device.Save();
    device.Close();

    const Bytes saved = ReadFile(recording);
    // Without this check the subtractions of 44 below would wrap round on a short file.
    QVERIFY(saved.size() > 44);
    const Bytes header(saved.begin(), saved.begin() + 44);
    // A wave file with as many data bytes as the recording has the same size fields, so comparing
    // headers also checks the lengths. For example, 44144 saved bytes are 44100 bytes of samples,
    // one second.
    const Bytes expected = WaveFile(Bytes(saved.size() - 44));
    QVERIFY2(header == Bytes(expected.begin(), expected.begin() + 44), "not the 44-byte header of 8-bit mono at 44100");
    CompareBlocks(DecodeRecording(tree, saved), blocks);
}

void SoundDeviceTest::pauseResumeAndStopAreReported() {
    TempTree tree;
    OpenDevice open(EncodeTape(tree, LoopbackBlocks()));
    SoundDevice& device = open.device;
    const ReportLog& reports = open.reports;
    device.Play();
    // Open and Play are called before the event loop runs, and one report is expected for both,
    // read as Playing.
    QTRY_COMPARE_WITH_TIMEOUT(reports.Modes.size(), std::size_t{1}, kStartTimeoutMs);
    QCOMPARE(reports.Modes.back(), DeviceMode::Playing);

    struct Step {
        void (WaveDevice::*Command)();
        DeviceMode Reported;
    };
    // STOP is pressed from a pause here; the loopback test covers a run that ends by itself.
    const Step steps[] = {
        {&WaveDevice::Pause, DeviceMode::Paused},
        {&WaveDevice::Resume, DeviceMode::Playing},
        {&WaveDevice::Pause, DeviceMode::Paused},
        {&WaveDevice::Stop, DeviceMode::Stopped},
    };
    for (const Step& step : steps) {
        // Each command must add exactly one report, and not before the event loop runs again. The
        // log holds one entry after Play, so it grows to 2, 3, 4 and 5 over the four steps.
        const std::size_t before = reports.Modes.size();
        (device.*step.Command)();
        QCOMPARE(reports.Modes.size(), before);
        QTRY_COMPARE_WITH_TIMEOUT(reports.Modes.size(), before + 1, kStartTimeoutMs);
        QCOMPARE(reports.Modes.back(), step.Reported);
    }
    device.Close();
    QCOMPARE(device.Mode(), DeviceMode::NotReady);
}

void SoundDeviceTest::openRefusesAFileItCannotUse_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no such file
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("text file") << QByteArray(200, 'x') << true;
    // The length is given because the text holds zero bytes: 4 for RIFF, 4 for the size and 8 for
    // the rest make 16, and the file ends before any format field.
    QTest::newRow("shorter than a header") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << true;
    const Bytes float32 = WaveFile({}, 1, 44100, 32);
    QTest::newRow("32-bit samples") << QByteArray(reinterpret_cast<const char*>(float32.data()), 44) << true;
}

// A refusal has three sides: an exception whose text names the file, a device that stays closed,
// and no report although Notify is on.
void SoundDeviceTest::openRefusesAFileItCannotUse() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    TempTree tree;
    const std::filesystem::path path = tree / "refused.wav";
    if (exists) WriteFile(path, Bytes(content.begin(), content.end()));

    SoundDevice device;
    device.Notify = true;
    QSignalSpy reports(&device, &WaveDevice::OnNotify);
    device.FileName = QString::fromStdString(path.string());
    try {
        device.Open();
        QFAIL("Open accepted the file");
    } catch (const SoundDeviceError& error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(device.FileName), error.what());
    }
    QVERIFY(!device.IsOpen());
    // A report queued by the failed Open would be delivered here, so the count below proves that
    // there was none.
    QCoreApplication::processEvents();
    QCOMPARE(reports.count(), 0);
}

void SoundDeviceTest::chosenOutputPlaysAndAGoneOneGivesWayToTheDefault() {
    // A second output, as a USB interface beside the built-in card.
    QProcess load;
    load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=zoka_usb"), QStringLiteral("rate=44100"),
                                         QStringLiteral("norewinds=1")});
    QVERIFY(load.waitForFinished(kStartTimeoutMs));
    QCOMPARE(load.exitCode(), 0);
    // pactl prints the index of the module it loaded; the last line of the test needs it to unload
    // the same one.
    const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();

    std::vector<PulseDevice> devices;
    std::string fallback;
    std::string error;
    QVERIFY2(PulseStream::ListDevices(false, devices, fallback, error), error.c_str());
    QCOMPARE(fallback, std::string("zoka_sink"));
    // The list is captured by reference, so the same check serves the outputs and, after the
    // second call, the inputs.
    const auto named = [&](const char* name) {
        return std::any_of(devices.begin(), devices.end(), [&](const PulseDevice& device) {
            return device.Name == name && !device.Description.empty();
        });
    };
    QVERIFY(named("zoka_sink") && named("zoka_usb"));
    QVERIFY2(PulseStream::ListDevices(true, devices, fallback, error), error.c_str());
    QCOMPARE(fallback, std::string("zoka_src"));
    // The default input is listed; the monitors of the outputs are not.
    QVERIFY(named("zoka_src") && !named("zoka_usb.monitor"));

    TempTree tree;
    const std::vector<Bytes> blocks = LoopbackBlocks();
    OpenDevice open(EncodeTape(tree, blocks));
    SoundDevice& device = open.device;
    device.UseDevices("zoka_usb", "");
    const QString raw = QString::fromStdString((tree / "usb.raw").string());
    QProcess monitor;
    StartMonitorRecording(monitor, raw, 100, QStringLiteral("zoka_usb"));
    QVERIFY(monitor.waitForStarted());
    // The capture must be delivering data before Play, or the start of the tape would be missing
    // from it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(raw).size() > 0, kStartTimeoutMs);
    // The event loop ran during the wait above, so the report of Open may already be in the log.
    // Counting from here, and asking for two more entries, keeps that one from passing for the end
    // of the run.
    const std::size_t before = open.reports.Modes.size();
    device.Play();
    QTRY_VERIFY_WITH_TIMEOUT(open.reports.Modes.size() > before + 1 && open.reports.Modes.back() == DeviceMode::Stopped,
                             kRunTimeoutMs);
    QVERIFY2(device.LossText().isEmpty(), qPrintable(device.LossText()));
    QCOMPARE(device.TakeNotice(), std::string());
    // The raw file is read only once the recorder has exited and writes no more.
    monitor.terminate();
    QVERIFY(monitor.waitForFinished(kStartTimeoutMs));
    CompareBlocks(DecodeRecording(tree, WaveFile(ReadFile(raw.toStdString()))), blocks);

    // Gone: the default output plays, and the deck is told once.
    device.UseDevices("zoka_gone", "");
    std::vector<Bytes> decoded;
    PlayThroughMonitor(device, open.reports, tree, "default.raw", decoded);
    CompareBlocks(decoded, blocks);
    QCOMPARE(device.TakeNotice(), std::string("..Sound output \"zoka_gone\" is gone: the default one plays"));
    QCOMPARE(device.TakeNotice(), std::string());
    QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}), 0);
}

// SIGSTOP leaves the process and its connections in place but nothing is answered; SIGKILL makes
// the system close the connections. STOP has to return quickly in both cases.
void SoundDeviceTest::stopDoesNotWaitOnAHungOrDeadServer_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("signal");
    QTest::newRow("playback, server stopped") << false << false << SIGSTOP;
    QTest::newRow("paused playback, server stopped") << false << true << SIGSTOP;
    QTest::newRow("recording, server stopped") << true << false << SIGSTOP;
    QTest::newRow("playback, server killed") << false << false << SIGKILL;
    QTest::newRow("recording, server killed") << true << false << SIGKILL;
}

// A hung server (a stopped process) must not hold the deck: STOP abandons
// the stream instead of waiting on it. The bound is far below the hang it
// guards against, which lasted until the tape's end.
void SoundDeviceTest::stopDoesNotWaitOnAHungOrDeadServer() {
    QFETCH(bool, recording);
    QFETCH(bool, paused);
    QFETCH(int, signal);
    TempTree tree;
    OpenDevice open(recording ? EmptyRecording(tree) : std::filesystem::path(EncodeTape(tree, LoopbackBlocks())));
    SoundDevice& device = open.device;
    recording ? device.StartRecording() : device.Play();
    // Half a second of samples shows that the stream is really running, so the signal hits a live
    // stream and not one still being set up.
    QTRY_VERIFY_WITH_TIMEOUT(device.SamplesDone() > kSampleRate / 2, kStartTimeoutMs);
    if (paused) device.Pause();

    QFile pidFile(qEnvironmentVariable("ZOKA_PULSE_PID_FILE"));
    QVERIFY2(pidFile.open(QIODevice::ReadOnly), "run by with_pulse_server.sh");
    const auto server = static_cast<pid_t>(pidFile.readAll().trimmed().toLong());
    // toLong gives 0 for text that is not a number, and kill with 0 would signal the test's own
    // process group.
    QVERIFY(server > 0);
    QCOMPARE(::kill(server, signal), 0);
    // What the device sends now piles up unread.
    QTest::qWait(500);
    QElapsedTimer stopping;
    stopping.start();
    device.Stop();
    // The time is taken before the server is revived, so a server that answers again cannot
    // shorten it.
    const qint64 took = stopping.elapsed();
    // The server is brought back before the time is checked: a failed check returns at once and
    // would leave the later tests without a server.
    if (signal == SIGSTOP) {
        ::kill(server, SIGCONT);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!ServerAnswers(), 10000);
        // A killed process that nobody reaps still holds its id: the new
        // server would take it for itself, running.
        QVERIFY(QFile::remove(pidFile.fileName()));
        StartServerAgain();
    }
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("STOP took %1 ms").arg(took)));
    QCOMPARE(device.Mode(), DeviceMode::Stopped);
    device.Close();
}

void SoundDeviceTest::serverBackAfterItWasGonePlaysAgain() {
    TempTree tree;
    const std::vector<Bytes> blocks = LoopbackBlocks();
    OpenDevice open(EncodeTape(tree, blocks));
    SoundDevice& device = open.device;
    const ReportLog& reports = open.reports;

    // The server goes away under a run, and comes back a while later.
    device.Play();
    QTRY_VERIFY_WITH_TIMEOUT(!reports.Modes.empty(), kStartTimeoutMs);
    QCOMPARE(reports.Modes.back(), DeviceMode::Playing);
    KillServer();
    // The loss has to be noticed without any command to the device: the test merely waits for the
    // text to appear.
    QTRY_VERIFY_WITH_TIMEOUT(!device.LossText().isEmpty(), kStartTimeoutMs);
    QCOMPARE(device.Mode(), DeviceMode::Stopped);
    QTest::qWait(1000);
    StartServerAgain();
    std::vector<Bytes> decoded;
    // The device is not opened again. This helper also requires an empty LossText at the end, so
    // the loss of the first run must not linger into the second.
    PlayThroughMonitor(device, reports, tree, "monitor.raw", decoded);
    QCOMPARE(decoded, blocks);
}

QTEST_MAIN(SoundDeviceTest)
#include "sound_device_test.moc"

// The sound device with no sound server to talk to (the test runs with
// PULSE_SERVER pointing nowhere): the file opens, and PLAY and RECORD say
// that no server answers, in the same way, leaving the device stopped.
#include <QSignalSpy>
#include <QTest>

#include "deck/qt/sound_device.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

using namespace zoka;
using namespace zoka::test;

class NoSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playAndRecordSayThatNoServerAnswers() {
        TempTree tree;
        const std::filesystem::path wave = tree / "~zokamp.wav";
        WriteFile(wave, WaveFile(Bytes(1000, 151)));

        SoundDevice device;
        device.Notify = true;
        QSignalSpy reports(&device, &WaveDevice::OnNotify);
        device.FileName = QString::fromStdString(wave.string());
        device.Open();
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 1);

        for (void (WaveDevice::*start)() : {&WaveDevice::Play, &WaveDevice::StartRecording}) {
            try {
                (device.*start)();
                QFAIL("a run started without a sound server");
            } catch (const NoSoundServerError& error) {
                QVERIFY2(std::string(error.what()).size() > 0, "the server library's words");
            }
            QCOMPARE(device.Mode(), DeviceMode::Stopped);
            QCOMPARE(device.SamplesDone(), std::int64_t{0});
            QCoreApplication::processEvents();
            QCOMPARE(reports.count(), 1);
        }
        std::vector<PulseDevice> devices;
        std::string fallback;
        std::string error;
        QVERIFY(!PulseStream::ListDevices(false, devices, fallback, error));
        QVERIFY(devices.empty());
        QVERIFY(!error.empty());
    }
};

QTEST_GUILESS_MAIN(NoSoundServerTest)
#include "no_sound_server_test.moc"

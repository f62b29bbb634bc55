// The sound device with no sound server to talk to (the test runs with
// PULSE_SERVER pointing nowhere): Qt lists no device, and Open says why
// instead of failing somewhere later.
#include <QSignalSpy>
#include <QTest>

#include "deck/sound_device.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

using namespace zoka;
using namespace zoka::test;

class NoSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openExplainsThatThereIsNoSoundDevice() {
        TempTree tree;
        const std::filesystem::path wave = tree / "~zokamp.wav";
        WriteFile(wave, WaveFile(Bytes(1000, 151)));

        SoundDevice device;
        device.Notify = true;
        QSignalSpy reports(&device, &WaveDevice::OnNotify);
        device.FileName = QString::fromStdString(wave.string());
        try {
            device.Open();
            QFAIL("Open succeeded without a sound server");
        } catch (const SoundDeviceError& error) {
            const QString text = QString::fromStdString(error.what());
            QVERIFY2(text.contains(QStringLiteral("No sound device")) && text.contains(QStringLiteral("sound server")),
                     error.what());
        }
        QVERIFY(!device.IsOpen());
        QCOMPARE(device.Mode(), DeviceMode::NotReady);
        QVERIFY(SoundDevice::ChooseOutput().isNull());
        QVERIFY(SoundDevice::ChooseInput().isNull());
        QCoreApplication::processEvents();
        QCOMPARE(reports.count(), 0);
    }
};

QTEST_GUILESS_MAIN(NoSoundServerTest)
#include "no_sound_server_test.moc"

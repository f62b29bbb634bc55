// A deck started before the sound server (run by with_pulse_server.sh, but
// Qt is first pointed at no server): Qt 6.4 looks for the server only once,
// so the device must tell the user that ZOKA has to start again, rather
// than that there is no server.
#include <QMediaDevices>
#include <QTest>

#include "deck/sound_device.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

using namespace zoka;
using namespace zoka::test;

class LateSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openSaysToStartAgain() {
        const QByteArray server = qgetenv("PULSE_SERVER");
        QVERIFY2(!server.isEmpty(), "run by with_pulse_server.sh");
        // Qt looks for the server now, and finds none.
        qputenv("PULSE_SERVER", "unix:/nonexistent/zoka-no-server");
        QVERIFY(QMediaDevices::audioOutputs().isEmpty());
        // The server is there for everyone else.
        qputenv("PULSE_SERVER", server);

        TempTree tree;
        const std::filesystem::path wave = tree / "~zokamp.wav";
        WriteFile(wave, WaveFile(Bytes(1000, 151)));
        SoundDevice device;
        device.FileName = QString::fromStdString(wave.string());
        try {
            device.Open();
            QFAIL("Open succeeded without a device");
        } catch (const SoundDeviceError& error) {
            const QString text = QString::fromStdString(error.what());
            QVERIFY2(text.contains(QStringLiteral("Close ZOKA and start it again")), error.what());
        }
        QVERIFY(!device.IsOpen());
    }
};

QTEST_GUILESS_MAIN(LateSoundServerTest)
#include "late_sound_server_test.moc"

// The played signal on a busy machine (run by with_pulse_server.sh): a tape
// of 31 blocks goes out through the test sink while busy processes keep
// both cores loaded and a window repaints without pause, the sink's monitor
// is recorded, and the encoder's samples must come back exactly, broken
// only where PAUSE held them.
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "deck/qt/sound_device.h"
#include "deck/core/tape_meter.h"
#include "signal/encoder.h"
#include "sound/loopback.h"
#include "sound/sound_server.h"

using namespace zoka;
using namespace zoka::test;

namespace {

// A window that repaints as fast as it can, as a busy deck would.
class RepaintingWindow : public QWidget {
public:
    RepaintingWindow() {
        resize(400, 300);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { repaint(); });
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int line = 0; line < 2000; ++line) {
            painter.setPen(QColor::fromRgb(random_.generate()));
            painter.drawLine(random_.bounded(400), random_.bounded(300), random_.bounded(400), random_.bounded(300));
        }
    }

private:
    QTimer timer_;
    QRandomGenerator random_{7};
};

// Processes that keep a core busy each, at the test's own priority.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int n = 0; n < count; ++n) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            processes_.push_back(std::move(process));
        }
    }
    ~BusyProcesses() {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished();
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// A header and thirty data blocks of every size from one byte to a full
// block, in an order that mixes them.
std::vector<Bytes> ThirtyOneBlocks() {
    std::vector<Bytes> blocks{HeaderBlock("EXACT")};
    const std::size_t sizes[] = {1, 2, 255, 256, 257, 512, 1000, 4096, 30, 3000, 7, 600, 2048, 100, 259};
    for (std::size_t n = 0; n < 30; ++n) {
        blocks.push_back(DataBlock(RandomBytes(sizes[n % std::size(sizes)], static_cast<std::uint32_t>(n))));
    }
    return blocks;
}

// Where the captured sound breaks from the signal: the signal is looked for
// from its first sample on, and each run of silence in the capture that
// stands where the signal has sound is one break, at that signal sample.
// Fails (and returns what matched) where the capture holds anything else.
struct Comparison {
    std::vector<std::int64_t> Breaks;
    std::int64_t Matched = 0;
    QString Problem;
};

Comparison CompareWithSignal(const Bytes& captured, std::span<const std::uint8_t> signal) {
    Comparison result;
    std::size_t at = 0;
    while (at < captured.size() && captured[at] == 0x80) ++at;
    std::size_t n = 0;
    while (n < signal.size()) {
        if (at >= captured.size()) {
            result.Problem = QStringLiteral("the capture ends at signal sample %1 of %2").arg(n).arg(signal.size());
            break;
        }
        if (captured[at] == signal[n]) {
            ++at;
            ++n;
            continue;
        }
        if (captured[at] != 0x80) {
            result.Problem = QStringLiteral("sample %1 of the signal is %2 in the capture, not %3")
                                 .arg(n)
                                 .arg(captured[at])
                                 .arg(signal[n]);
            break;
        }
        result.Breaks.push_back(static_cast<std::int64_t>(n));
        while (at < captured.size() && captured[at] == 0x80) ++at;
    }
    result.Matched = static_cast<std::int64_t>(n);
    return result;
}

}  // namespace

class ExactPlaybackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void busyMachinePlaysEverySampleAndPauseLosesNone();
};

void ExactPlaybackTest::busyMachinePlaysEverySampleAndPauseLosesNone() {
    TempTree tree;
    const std::filesystem::path tape = tree / "exact.tap";
    WriteFile(tape, TapeOfBlocks(ThirtyOneBlocks()));
    RecordingReporter reporter;
    const Outcome built = BuildPlayback({tape, TapeSpeed::Max, tree.Folder()}, reporter);
    QVERIFY(std::filesystem::exists(built.Produced));

    OpenDevice open(built.Produced);
    SoundDevice& device = open.device;
    const std::span<const std::uint8_t> signal = device.RunSamples();
    const TapeMap map = TapeMap::OfSignal(signal, kGapSamples);
    QCOMPARE(map.Blocks(), 31);
    // Halfway through the sound of block 16, after its gap.
    const std::int64_t blockStart = map.Start(16) + kGapSamples;
    const std::int64_t pauseAt = blockStart + (map.Start(17) - blockStart) / 2;

    const QString raw = QString::fromStdString((tree / "monitor.raw").string());
    QProcess monitor;
    // A second's room at the server: the capture must not be what loses
    // sound on the busy machine.
    StartMonitorRecording(monitor, raw, 1000);
    QVERIFY(monitor.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(raw).size() > 0, kServerStartTimeoutMs);

    std::int64_t pausedAt = -1;
    {
        // The benchmark sets its own load.
        bool set = false;
        const int load = qEnvironmentVariableIntValue("ZOKA_BUSY_PROCESSES", &set);
        const BusyProcesses busy(set ? load : 2 * QThread::idealThreadCount() + 2);
        RepaintingWindow window;
        window.show();
        device.Play();
        QTRY_VERIFY_WITH_TIMEOUT(device.SamplesDone() >= pauseAt, kServerRunTimeoutMs);
        device.Pause();
        QTest::qWait(1500);
        pausedAt = device.SamplesDone();
        device.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!open.reports.Modes.empty() && open.reports.Modes.back() == DeviceMode::Stopped,
                                 kServerRunTimeoutMs);
    }
    QVERIFY2(device.LossText().isEmpty(), qPrintable(device.LossText()));
    QCOMPARE(device.TakeGaps(), std::vector<std::int64_t>{});
    QTest::qWait(500);
    monitor.terminate();
    QVERIFY(monitor.waitForFinished(kServerStartTimeoutMs));

    const Comparison found = CompareWithSignal(ReadFile(raw.toStdString()), signal);
    QVERIFY2(found.Problem.isEmpty(), qPrintable(found.Problem));
    QCOMPARE(found.Matched, static_cast<std::int64_t>(signal.size()));
    // One break, the pause, where the counter stood when it held.
    QCOMPARE(found.Breaks.size(), std::size_t{1});
    QVERIFY2(std::abs(found.Breaks[0] - pausedAt) < kSampleRate / 4,
             qPrintable(QStringLiteral("paused at %1, the sound broke at %2").arg(pausedAt).arg(found.Breaks[0])));
}

QTEST_MAIN(ExactPlaybackTest)
#include "exact_playback_test.moc"

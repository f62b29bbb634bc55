// The deck's live display and its sound device on a real sound server
// (started by with_pulse_server.sh): the level meter reading what is
// recorded, the blocks read while they come in, and the deck going on when
// the server goes away under a run, before a PLAY and while paused, and
// playing again once it is back.
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "deck/qt/deck_display.h"
#include "deck/qt/sound_device.h"
#include "sound/loopback.h"
#include "sound/sound_deck.h"
#include "sound/sound_server.h"

using namespace zoka;
using namespace zoka::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kStartTimeoutMs = 20000;
const QString kLostPrefix = QStringLiteral("..Sound device lost: ");

// A square wave of `seconds` around the centre line, clamped to the 8-bit
// scale as an overdriven input is.
Bytes Square(int amplitude, int seconds) {
    Bytes samples(static_cast<std::size_t>(seconds) * kSampleRate);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const int value = n % 22 < 11 ? 128 + amplitude : 128 - amplitude;
        samples[n] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
    return samples;
}

int LostLines(const QStringList& log) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(kLostPrefix) && line.size() > kLostPrefix.size();
    }));
}

// Presses PLAY until the deck plays: the server that was started again may
// take a moment to answer.
void PlayOnceTheServerAnswers(SoundDeck& t) {
    QElapsedTimer waited;
    waited.start();
    while (Keys(*t.deck) != kRunning && waited.elapsed() < kStartTimeoutMs) {
        if (t.deck->btnPlay->isEnabled()) t.Press(t.deck->btnPlay);
        QTest::qWait(500);
    }
    QCOMPARE(Keys(*t.deck), kRunning);
    QVERIFY(t.Log().contains(QStringLiteral("<<PLAYING...>>")));
}

}  // namespace

class DeckLiveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void meterReadsTheRecordedInputAtThreeLevels();
    void counterAndMeterMoveWhileATapePlays();
    void recordingCutShortByALostServerIsSavedAndDecoded();
    void serverLostDuringPlaybackAndBeforePlayThenPlayWorksAgain();
    void serverLostWhilePausedEndsTheRun();
};

void DeckLiveTest::meterReadsTheRecordedInputAtThreeLevels() {
    SoundDeck t;
    ModalAnswers answers;
    struct Level {
        const char* Name;
        int Amplitude;
    };
    const Level levels[] = {{"quiet", 5}, {"good", 64}, {"clipped", 200}};
    QStringList waves;
    for (const Level& level : levels) {
        waves << t.File(level.Name) + QStringLiteral(".wav");
        WriteFile(waves.back().toStdString(), WaveFile(Square(level.Amplitude, 2)));
    }

    t.Press(t.deck->btnRecord);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<RECORDING...>>")), kStartTimeoutMs);
    auto* device = qobject_cast<SoundDevice*>(t.deck->plyWave);
    QVERIFY(device != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(device->RecordedBytes() > 0, kStartTimeoutMs);

    // The highest reading and whether clipping showed, while each plays.
    int highest[3] = {};
    bool clipping[3] = {};
    for (int n = 0; n < 3; ++n) {
        QProcess player;
        StartPlayingIntoSink(player, waves[n]);
        QVERIFY(player.waitForStarted());
        while (player.state() != QProcess::NotRunning) {
            QTest::qWait(10);
            highest[n] = std::max(highest[n], t.deck->Display->Shown().Lit);
            clipping[n] = clipping[n] || t.deck->Display->Shown().Clipping;
        }
        QCOMPARE(player.exitCode(), 0);
        QVERIFY2(t.deck->Display->Shown().Turning, levels[n].Name);
    }
    // -28 dBFS lights one light; -6 dBFS eight; the clipped input all
    // eleven, the red one at the end included.
    QCOMPARE(highest[0], 1);
    QVERIFY(!clipping[0]);
    QCOMPARE(highest[1], 8);
    QVERIFY(!clipping[1]);
    QCOMPARE(highest[2], LiveTape::kSegments);
    QVERIFY(clipping[2]);
    QCOMPARE(t.Log().count(QStringLiteral("..Input clipping: lower the input level")), 1);
    QVERIFY(!t.Log().contains(QStringLiteral("..Input silent: check the cable and the input")));
    const int counter = t.deck->Display->Shown().Counter;
    QVERIFY2(counter >= 6 && counter <= 30, qPrintable(QString::number(counter)));

    t.Press(t.deck->btnStop);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().last().startsWith(QStringLiteral("Process ")), kRunTimeoutMs);
    QCOMPARE(t.deck->Display->Shown().Counter, counter);
    QVERIFY(!t.deck->Display->Shown().Turning);
    // The next recording starts the counter at zero.
    t.Press(t.deck->btnRecord);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<RECORDING...>>")), kStartTimeoutMs);
    QVERIFY(t.deck->Display->Shown().Counter < counter);
    t.Press(t.deck->btnStop);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().last().startsWith(QStringLiteral("Process ")), kRunTimeoutMs);
}

void DeckLiveTest::counterAndMeterMoveWhileATapePlays() {
    SoundDeck t;
    const QString tape = t.File("Loop.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(LoopbackBlocks()));
    ModalAnswers answers;
    answers.Files = {tape};

    t.Press(t.deck->btnPlay);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<PLAYING...>>")), kStartTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(t.deck->Display->Shown().Counter >= 2, kStartTimeoutMs);
    QVERIFY(t.deck->Display->Shown().Turning);
    // The deck's own signal, 151 and 104, lights six lights.
    QTRY_COMPARE_WITH_TIMEOUT(t.deck->Display->Shown().Lit, 6, kStartTimeoutMs);
    QCOMPARE(t.Log().filter(QStringLiteral("..Block 1 of 4, ")).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().filter(QStringLiteral("..Block 2 of 4, ")).size() == 1, kRunTimeoutMs);

    t.Press(t.deck->btnPause);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<PAUSED>>"), kStartTimeoutMs);
    const int held = t.deck->Display->Shown().Counter;
    QVERIFY(!t.deck->Display->Shown().Turning);
    QTest::qWait(1500);
    QCOMPARE(t.deck->Display->Shown().Counter, held);
    t.Press(t.deck->btnPause);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<PLAYING...>>"), kStartTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kRunTimeoutMs);
    QCOMPARE(t.Log().filter(QStringLiteral("..Block 4 of 4, ")).size(), 1);
    QVERIFY(t.deck->Display->Shown().Counter >= 11);

    t.Press(t.deck->btnEject);
    QCOMPARE(t.deck->Display->Shown().Counter, 0);
    QCOMPARE(t.deck->Display->Shown().Lit, 0);
}

void DeckLiveTest::recordingCutShortByALostServerIsSavedAndDecoded() {
    const std::vector<Bytes> blocks = LoopbackBlocks();
    TempTree tree;
    const std::string signal = EncodeTape(tree, blocks);
    SoundDeck t;
    const QString saved = t.File("Cut.tap");
    ModalAnswers answers;
    answers.Files = {saved};

    t.Press(t.deck->btnRecord);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<RECORDING...>>")), kStartTimeoutMs);
    PlayIntoRecording(*qobject_cast<SoundDevice*>(t.deck->plyWave), QString::fromStdString(signal));
    // Each block was read as it came in, while the deck still records.
    const QStringList read = {QStringLiteral("....Block 1: header \"LOOPBACK\", 1 of 1 chunks good"),
                              QStringLiteral("....Block 2: data, 1 of 1 chunks good"),
                              QStringLiteral("....Block 3: header \"LOOPBACK\", 1 of 1 chunks good"),
                              QStringLiteral("....Block 4: data, 3 of 3 chunks good")};
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().filter(QRegularExpression(QStringLiteral("^\\.{4}Block "))), read,
                              kStartTimeoutMs);
    QCOMPARE(Keys(*t.deck), kRunning);
    QCOMPARE(t.deck->txtInput->text(), QStringLiteral("LOOPBACK"));
    QCOMPARE(t.deck->txtInput->toolTip(), QStringLiteral("4 of 4 blocks good so far"));

    // The server goes away instead of a STOP, and comes back at once (Qt
    // 6.4 connects to a server again only once, three seconds after it lost
    // it).
    KillServer();
    StartServerAgain();
    QTRY_VERIFY_WITH_TIMEOUT(LostLines(t.Log()) == 1, kStartTimeoutMs);
    const QStringList log = t.Log();
    const qsizetype lost = log.indexOf(QRegularExpression(QStringLiteral("^\\.\\.Sound device lost: .+")));
    QCOMPARE(log.value(lost + 1), QStringLiteral("Process TERMINATED"));
    QVERIFY(!log.contains(QStringLiteral("<<STOPPED>>")));
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("Process complete"), kRunTimeoutMs);
    QCOMPARE(Keys(*t.deck), kRecorded);
    QVERIFY(!t.deck->plyWave->IsOpen());
    const std::vector<Bytes> decoded = BlocksOf(ReadFile(saved.toStdString()));
    QCOMPARE(decoded, blocks);
}

void DeckLiveTest::serverLostDuringPlaybackAndBeforePlayThenPlayWorksAgain() {
    SoundDeck t;
    const QString tape = t.File("Loop.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(LoopbackBlocks()));
    ModalAnswers answers;
    answers.Files = {tape};

    PlayOnceTheServerAnswers(t);
    const int lostBefore = LostLines(t.Log());
    KillServer();
    QTRY_COMPARE_WITH_TIMEOUT(LostLines(t.Log()), lostBefore + 1, kStartTimeoutMs);
    // Said as what it is, not as the end of the tape.
    QCOMPARE(t.Log().last(), QStringLiteral("Process TERMINATED"));
    QVERIFY(t.Log().value(t.Log().size() - 2).startsWith(kLostPrefix));
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QVERIFY(!t.deck->plyWave->IsOpen());

    // PLAY with no server: the deck says why nothing plays, in a line, and
    // the keys stay as they were.
    const int boxes = static_cast<int>(answers.MessageTexts.size());
    t.Press(t.deck->btnPlay);
    QTRY_COMPARE_WITH_TIMEOUT(
        t.Log().last(),
        QStringLiteral("..No sound server answers: start PulseAudio or PipeWire, then press PLAY again"),
        kStartTimeoutMs);
    QCOMPARE(static_cast<int>(answers.MessageTexts.size()), boxes);
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QVERIFY(!t.deck->plyWave->IsOpen());

    // The server is back: a PLAY plays again, without a new deck.
    StartServerAgain();
    PlayOnceTheServerAnswers(t);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kRunTimeoutMs);
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
}

void DeckLiveTest::serverLostWhilePausedEndsTheRun() {
    SoundDeck t;
    const QString tape = t.File("Loop.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(LoopbackBlocks()));
    ModalAnswers answers;
    answers.Files = {tape};

    PlayOnceTheServerAnswers(t);
    t.Press(t.deck->btnPause);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<PAUSED>>"), kStartTimeoutMs);
    const int lostBefore = LostLines(t.Log());
    KillServer();
    StartServerAgain();
    QTRY_COMPARE_WITH_TIMEOUT(LostLines(t.Log()), lostBefore + 1, kStartTimeoutMs);
    QCOMPARE(t.Log().last(), QStringLiteral("Process TERMINATED"));
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QVERIFY(!t.deck->Display->Shown().Turning);
    PlayOnceTheServerAnswers(t);
    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kStartTimeoutMs);
}

int main(int argc, char** argv) { return RunTransportTest<DeckLiveTest>(argc, argv); }

#include "deck_live_test.moc"

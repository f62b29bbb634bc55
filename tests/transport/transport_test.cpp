// The deck's transport driven through its keys, with a scripted sound
// device whose reports come through the event queue: the deck follows its
// transport controller (keys, label, dialogs, the output box's lines) and
// does the tape work, leaving its files. What the controller decides in
// every sequence is in transport_controller_test.cpp.
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "conversion/block_fixture.h"
#include "deck/qt/deck_display.h"
#include "deck/qt/recovery_picture.h"
#include "deck_core/recorded_signal.h"
#include "support/degradation.h"
#include "support/tape_builder.h"
#include "transport/transport_fixture.h"

using namespace zoka;
using namespace zoka::test;

namespace {

const std::vector<Bytes> kBlocks = {HeaderBlock("GAME"), DataBlock(RandomBytes(300, 1))};

QStringList BuildLog(const QString& label, const char* speedLine) {
    return {QStringLiteral("Processing file:"),     label,
            QStringLiteral("..File type: EP TAPE"), QString::fromUtf8(speedLine),
            QStringLiteral("..Building audio..."),  QStringLiteral("....RIFF header written"),
            QStringLiteral("....Block 1 written"),  QStringLiteral("....Block 2 written"),
            QStringLiteral("..Audio built"),        QStringLiteral("Process complete")};
}

const QStringList kRecordLog = {QStringLiteral("Generating file:"),        QStringLiteral("TEMP"),
                                QStringLiteral("..File type: TEMP"),       QStringLiteral("..Buiding audio..."),
                                QStringLiteral("....RIFF header written"), QStringLiteral("..Audio built"),
                                QStringLiteral("Generating complete")};

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The first run of equal samples of a wave file: the first half cycle.
std::size_t FirstRun(const std::filesystem::path& wave) {
    const Bytes file = ReadFile(wave);
    if (file.size() <= 44) return 0;
    return Runs(std::span(file).subspan(44)).front().second;
}

}  // namespace

class TransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playbackTwiceBuildsOnce();
    void speedChangeBuildsAgain();
    void stoppedRecordingIsSavedAndDecoded_data();
    void stoppedRecordingIsSavedAndDecoded();
    void offSpeedNoisyRecordingIsRecovered();
    void recordingReadsEachBlockAsItArrives();
    void ejectEmptiesTheDeck();
    void theKeysTooltipsFollowTheRun();
    void cancelledOpenDialogChangesNothing();
    void missingTapeFileIsReportedAgainOnEachPlay();
    void uncreatableAudioFile_data();
    void uncreatableAudioFile();
    void failingOpenIsShownAndTheDeckGoesOn_data();
    void failingOpenIsShownAndTheDeckGoesOn();
    void failingSaveIsShownAndTheDeckGoesOn();
    void pressesDuringABuild_data();
    void pressesDuringABuild();
    void playFromAFilePlaysTheRestOfTheTape();
};

void TransportTest::playbackTwiceBuildsOnce() {
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("Game.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("Game.tap"))};

    t.Press(t.deck->btnPlay);
    // The device has been told to play; its report is still waiting.
    QCOMPARE(t.deck->txtInput->text(), QStringLiteral("GAME.TAP"));
    QCOMPARE(t.deck->txtInput->toolTip(), QStringLiteral("GAME.TAP"));
    QVERIFY(t.deck->txtInput->isVisibleTo(t.deck.get()));
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QCOMPARE(t.device->Commands, QStringList({"Open", "Play"}));
    QCOMPARE(t.device->OpenedFile, Path(t.TempWave()));
    const QStringList built = BuildLog(QStringLiteral("GAME.TAP"), "..Speed: NORMAL");
    QCOMPARE(t.Log(), built);
    QCOMPARE(FirstRun(t.TempWave()), std::size_t{9});

    t.Settle();
    QCOMPARE(t.Log(), built + QStringList{"<<PLAYING...>>"});
    QCOMPARE(Keys(*t.deck), kRunning);
    QCOMPARE(t.deck->Transport().State(), RunState::Playing);

    t.device->ReachEnd();
    t.Settle();
    QCOMPARE(t.Log(), built + QStringList({"<<PLAYING...>>", "<<STOPPED>>"}));
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QVERIFY(!t.device->IsOpen());
    QCOMPARE(t.deck->Transport().State(), RunState::Playing);

    // Again: no dialog, no build, the same log goes on.
    const auto builtAt = std::filesystem::last_write_time(t.TempWave());
    t.Press(t.deck->btnPlay);
    t.Settle();
    t.device->ReachEnd();
    t.Settle();
    QCOMPARE(t.Log(), built + QStringList({"<<PLAYING...>>", "<<STOPPED>>", "<<PLAYING...>>", "<<STOPPED>>"}));
    QCOMPARE(t.device->Commands, QStringList({"Open", "Play", "Close", "Open", "Play", "Close"}));
    QCOMPARE(std::filesystem::last_write_time(t.TempWave()), builtAt);
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    QCOMPARE(answers.FileDialogs, 1);
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

void TransportTest::speedChangeBuildsAgain() {
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("speed.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("speed.tap"))};
    t.Press(t.deck->btnPlay);
    t.Settle();
    t.device->ReachEnd();
    t.Settle();

    t.deck->mnuMax->trigger();
    QVERIFY(t.deck->RebuildAudio);
    t.Press(t.deck->btnPlay);
    // The tape is read again, which empties the log, and built at Max.
    QCOMPARE(t.Log(), BuildLog(QStringLiteral("SPEED.TAP"), "..Speed: MAX"));
    QCOMPARE(FirstRun(t.TempWave()), std::size_t{7});
    QVERIFY(!t.deck->RebuildAudio);
    QCOMPARE(t.device->Commands, QStringList({"Open", "Play", "Close", "Open", "Play"}));
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

void TransportTest::stoppedRecordingIsSavedAndDecoded_data() {
    QTest::addColumn<bool>("pausedFirst");
    QTest::addColumn<bool>("signal");
    QTest::newRow("stopped while recording") << false << true;
    QTest::newRow("stopped while paused") << true << true;
    QTest::newRow("nothing recorded") << false << false;
}

void TransportTest::stoppedRecordingIsSavedAndDecoded() {
    QFETCH(bool, pausedFirst);
    QFETCH(bool, signal);
    TransportDeck t;
    ModalAnswers answers;
    const std::filesystem::path saved = t.File("Recorded.tap");
    answers.Files = {Path(saved)};

    t.Press(t.deck->btnRecord);
    QCOMPARE(t.Log(), kRecordLog);
    QCOMPARE(Keys(*t.deck), kRecorded);
    QCOMPARE(t.device->Commands, QStringList({"Open", "StartRecording"}));
    QCOMPARE(t.device->OpenedFile, Path(t.TempWave()));
    // The device was opened on the header alone.
    QCOMPARE(ReadFile(t.TempWave()), WaveFile({}));
    QCOMPARE(t.deck->TempWaveFile, t.TempWave().string());

    t.Settle();
    QCOMPARE(t.Log(), kRecordLog + QStringList{"<<RECORDING...>>"});
    QCOMPARE(Keys(*t.deck), kRunning);
    QStringList lines = kRecordLog + QStringList{"<<RECORDING...>>"};
    if (pausedFirst) {
        t.Press(t.deck->btnPause);
        t.Settle();
        lines << QStringLiteral("<<PAUSED>>");
    }

    SignalBuilder sound;
    if (signal) {
        sound.Level(128, 1000).Block(kBlocks[0]).Level(151, 100000).Block(kBlocks[1]);
    }
    t.device->Recording = sound.Level(128, 1000).Samples();
    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(Keys(*t.deck), kRecorded, 10000);
    t.Settle();

    lines << QStringLiteral("<<STOPPED>>") << QStringLiteral("Processing file:") << QStringLiteral("TEMP")
          << QStringLiteral("File type: TEMP") << QStringLiteral("..Gathering TAPE data");
    if (signal) {
        lines << QStringLiteral("....1. block found") << QStringLiteral("....2. block found")
              << QStringLiteral("..Gathering complete") << QStringLiteral("..Saving TEMP file")
              << QStringLiteral("..File: ") + Path(saved) + QStringLiteral(" saved")
              << QStringLiteral("Process complete");
    } else {
        lines << QStringLiteral("..Gathering complete") << QStringLiteral("..No TAPE data found")
              << QStringLiteral("Process aborted");
        // Then the recovery reads the same recording, and finds nothing either.
        lines << QStringLiteral("Processing file:") << QStringLiteral("~ZOKAMP.WAV")
              << QStringLiteral("..Format: 8-bit mono PCM at 44100 samples per second, 0.0 s")
              << QStringLiteral("..Recovering TAPE data") << QStringLiteral("..Recovery complete")
              << QStringLiteral("..No TAPE data found") << QStringLiteral("Process aborted");
    }
    QCOMPARE(t.Log(), lines);
    QStringList commands = {"Open", "StartRecording"};
    if (pausedFirst) commands << QStringLiteral("Pause");
    commands << QStringLiteral("Stop") << QStringLiteral("Save") << QStringLiteral("Close");
    QCOMPARE(t.device->Commands, commands);
    QVERIFY(!t.device->IsOpen());
    QCOMPARE(Keys(*t.deck), kRecorded);
    QCOMPARE(t.deck->Transport().State(), pausedFirst ? RunState::RecordingPaused : RunState::Recording);
    // The recovery's picture comes with the recovery: only when the deck's
    // decoder found nothing.
    QCOMPARE(t.deck->RecoveryPictureWindow() != nullptr, !signal);
    if (signal) {
        QCOMPARE(BlocksOf(ReadFile(saved)), kBlocks);
        QCOMPARE(answers.FileDialogs, 1);
    } else {
        QVERIFY(!std::filesystem::exists(saved));
        QCOMPARE(answers.FileDialogs, 0);
    }
}

void TransportTest::offSpeedNoisyRecordingIsRecovered() {
    // A computer running a little fast, through a noisy cable: the deck's
    // decoder can't read it, the recovery can.
    const std::vector<Bytes> blocks = {HeaderBlock("GAME"), DataBlock(RandomBytes(300, 7))};
    Damage damage;
    damage.Speed = 1.12;
    damage.Left.Level = 0.4;
    damage.Left.NoiseSnrDb = 14;
    damage.Format = SampleFormat::Unsigned8;
    const Bytes wave = MakeRecording(EncodedSignal(TapeOfBlocks(blocks), TapeSpeed::Normal), damage);
    // 8-bit mono at 44100: the samples are what the device would have recorded.
    const Bytes deckFile = WaveFile(Bytes(wave.size() - 44));
    QCOMPARE(Bytes(wave.begin(), wave.begin() + 44), Bytes(deckFile.begin(), deckFile.begin() + 44));

    TransportDeck t;
    ModalAnswers answers;
    const std::filesystem::path saved = t.File("Recovered.tap");
    answers.Files = {Path(saved)};
    t.Press(t.deck->btnRecord);
    t.Settle();
    t.device->Recording = Bytes(wave.begin() + 44, wave.end());
    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(Keys(*t.deck), kRecorded, 10000);
    t.Settle();

    const QStringList log = t.Log();
    const qsizetype gathering = log.indexOf(QStringLiteral("..Gathering TAPE data"));
    const qsizetype recovering = log.indexOf(QStringLiteral("..Recovering TAPE data"));
    QVERIFY(gathering > 0 && recovering > gathering);
    QCOMPARE(log.filter(QStringLiteral("..Offering the recovered tape (2 good blocks; ")).size(), 1);
    QCOMPARE(log.last(), QStringLiteral("Process complete"));
    QCOMPARE(ReadFile(saved), TapeOfBlocks(blocks));
    QCOMPARE(answers.FileDialogs, 1);
    // The recovery's picture is shown, with both blocks good.
    QVERIFY(t.deck->RecoveryPictureWindow() != nullptr);
    QVERIFY(t.deck->RecoveryPictureWindow()->isVisible());
    QCOMPARE(t.deck->RecoveryPictureWindow()->Svg().count("<rect class=\"block good\""), 2);
}

void TransportTest::recordingReadsEachBlockAsItArrives() {
    // A file as a computer saves it; a stretch of tape has moved a crossing
    // in the second and in the fourth chunk of its last block.
    RecordedSignal signal =
        RecordBlocks({HeaderBlock("HELLO"), DataBlock(RandomBytes(1500, 21)), DataBlock(RandomBytes(1500, 22))});
    QVERIFY(SpoilByte(signal, 2, DataByteOffset(1, 50)));
    QVERIFY(SpoilByte(signal, 2, DataByteOffset(3, 70)));

    TransportDeck t;
    ModalAnswers answers;
    // The first recording is saved, the second not.
    answers.Files = {Path(t.File("Live.tap")), QString()};
    t.device->Recording = signal.Samples;
    t.Press(t.deck->btnRecord);
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    QVERIFY(t.deck->txtInput->isHidden());

    const QStringList recording = kRecordLog + QStringList{"<<RECORDING...>>"};
    const QStringList good = {"....Block 1: header \"HELLO\", 1 of 1 chunks good",
                              "....Block 2: data, 6 of 6 chunks good"};
    const QString failed = QStringLiteral("....Block 3: data, 2 of 6 chunks failed: rewind and record it again");
    // Two blocks have come in, and half the gap before the third.
    t.device->Heard = signal.Ends[1] + kGapSamples / 2;
    QTRY_COMPARE_WITH_TIMEOUT(t.Log(), recording + good, 10000);
    QVERIFY(t.deck->txtInput->isVisibleTo(t.deck.get()));
    QCOMPARE(t.deck->txtInput->text(), QStringLiteral("HELLO"));
    QCOMPARE(t.deck->txtInput->toolTip(), QStringLiteral("2 of 2 blocks good so far"));

    // The third block, up to the rise after its end mark.
    t.device->Heard = signal.Ends[2] + 1;
    QTRY_COMPARE_WITH_TIMEOUT(t.Log(), recording + good + QStringList{failed}, 10000);
    QCOMPARE(t.deck->txtInput->text(), QStringLiteral("HELLO"));
    QCOMPARE(t.deck->txtInput->toolTip(), QStringLiteral("2 of 3 blocks good so far"));

    // After STOP the recording is decoded as it always was, after the lines
    // read on the way.
    t.device->Heard = signal.Samples.size();
    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(Keys(*t.deck), kRecorded, 10000);
    t.Settle();
    // clang-format off
    const QStringList decoding = {"<<STOPPED>>", "Processing file:", "TEMP", "File type: TEMP",
                                  "..Gathering TAPE data",
                                  "....1. block found", "....2. block found", "....3. block found",
                                  "....Block 3: 2 of 6 chunks failed their CRCs",
                                  "..Gathering complete"};
    // clang-format on
    const QStringList read = recording + good + QStringList{failed};
    QCOMPARE(t.Log().mid(0, read.size() + decoding.size()), read + decoding);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().last().startsWith(QStringLiteral("Process ")), 60000);

    // A new recording is read afresh: the label waits for its first block,
    // which is block 1 again.
    t.device->Heard = 0;
    t.Press(t.deck->btnRecord);
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    QVERIFY(t.deck->txtInput->isHidden());
    t.device->Heard = signal.Ends[0] + 1;
    QTRY_COMPARE_WITH_TIMEOUT(t.Log(), recording + QStringList{good[0]}, 10000);
    QVERIFY(t.deck->txtInput->isVisibleTo(t.deck.get()));
    QCOMPARE(t.deck->txtInput->toolTip(), QStringLiteral("1 of 1 blocks good so far"));
    t.Press(t.deck->btnStop);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().last().startsWith(QStringLiteral("Process ")), 60000);
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

void TransportTest::ejectEmptiesTheDeck() {
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("eject.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("eject.tap"))};
    t.Press(t.deck->btnPlay);
    t.Settle();
    t.device->ReachEnd();
    t.Settle();
    QVERIFY(t.progress->isVisible());
    const QStringList commands = t.device->Commands;
    const QString fileName = t.device->FileName;

    t.Press(t.deck->btnEject);
    QCOMPARE(Keys(*t.deck), kEmpty);
    QVERIFY(t.deck->txtInput->isHidden());
    QVERIFY(t.deck->txtInput->text().isEmpty());
    QVERIFY(!t.progress->isVisible());
    QVERIFY(t.Log().isEmpty());
    // No device command; what was loaded stays known.
    t.Settle();
    QCOMPARE(t.device->Commands, commands);
    QCOMPARE(t.deck->InputFile, t.File("eject.tap").string());
    QVERIFY(!t.deck->RebuildAudio);
    QCOMPARE(t.deck->Transport().State(), RunState::Playing);
    QCOMPARE(t.device->FileName, fileName);

    // The next report shows the box again; after the eject RECORD is on.
    t.Press(t.deck->btnRecord);
    QVERIFY(t.progress->isVisible());
    QCOMPARE(t.Log(), kRecordLog);
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

// Each key's tooltip, RECORD first, as the deck shows them through a
// playback and a pause whose reports come through the event queue.
void TransportTest::theKeysTooltipsFollowTheRun() {
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("tips.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("tips.tap"))};
    const auto tips = [&t] {
        QStringList shown;
        for (const TEpButton* key : t.deck->Buttons()) shown << key->toolTip();
        return shown;
    };
    const QString nothingRuns = QStringLiteral(": nothing is playing or recording");

    t.Press(t.deck->btnPlay);
    t.Settle();
    QCOMPARE(tips(), QStringList({"RECORD: stop playing first", "PLAY: already playing", "STOP", "PAUSE",
                                  "EJECT: stop playing first"}));
    t.Press(t.deck->btnPause);
    t.Settle();
    QCOMPARE(tips()[1], QStringLiteral("PLAY: paused, press PAUSE to go on"));
    t.Press(t.deck->btnStop);
    t.Settle();
    QCOMPARE(tips(), QStringList({"RECORD: eject the tape first", "PLAY", "STOP" + nothingRuns, "PAUSE" + nothingRuns,
                                  "EJECT"}));
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

void TransportTest::cancelledOpenDialogChangesNothing() {
    TransportDeck t;
    ModalAnswers answers;
    answers.Files = {QString()};
    t.Press(t.deck->btnPlay);
    t.Settle();
    QCOMPARE(answers.FileDialogs, 1);
    QCOMPARE(Keys(*t.deck), kEmpty);
    QVERIFY(t.deck->txtInput->isHidden());
    QVERIFY(t.Log().isEmpty());
    QVERIFY(!t.progress->isVisible());
    QVERIFY(t.device->Commands.isEmpty());
}

void TransportTest::missingTapeFileIsReportedAgainOnEachPlay() {
    TransportDeck t;
    ModalAnswers answers;
    answers.Files = {Path(t.File("Missing.tap"))};
    const QStringList failed = {QStringLiteral("Processing file:"), QStringLiteral("MISSING.TAP"),
                                QStringLiteral("Can't read TAPE: ") + Path(t.File("Missing.tap")) +
                                    QStringLiteral(": No such file or directory"),
                                QStringLiteral("Process TERMINATED")};
    for (int press = 0; press < 2; ++press) {
        t.Press(t.deck->btnPlay);
        t.Settle();
        QCOMPARE(t.Log(), failed);
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QCOMPARE(t.deck->txtInput->text(), QStringLiteral("MISSING.TAP"));
        QVERIFY(t.deck->RebuildAudio);
        QVERIFY(t.device->Commands.isEmpty());
    }
    QCOMPARE(answers.FileDialogs, 1);
}

void TransportTest::uncreatableAudioFile_data() {
    QTest::addColumn<bool>("recording");
    QTest::newRow("PLAY") << false;
    QTest::newRow("RECORD") << true;
}

void TransportTest::uncreatableAudioFile() {
    QFETCH(bool, recording);
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("Game.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("Game.tap"))};
    // A folder in the way: not even the superuser can create the file.
    std::filesystem::create_directory(t.TempWave());

    t.Press(recording ? t.deck->btnRecord : t.deck->btnPlay);
    t.Settle();
    const QStringList end = {
        QStringLiteral("Can't create WAVE: ") + Path(t.TempWave()) + QStringLiteral(": Is a directory"),
        QStringLiteral("Process TERMINATED")};
    if (recording) {
        QCOMPARE(t.Log(), kRecordLog.mid(0, 4) + end);
        QCOMPARE(Keys(*t.deck), kEmpty);
    } else {
        QCOMPARE(t.Log(), BuildLog(QStringLiteral("GAME.TAP"), "..Speed: NORMAL").mid(0, 5) + end);
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QVERIFY(t.deck->RebuildAudio);
    }
    QVERIFY(t.device->Commands.isEmpty());
    QVERIFY(t.device->FileName.isEmpty());
}

void TransportTest::failingOpenIsShownAndTheDeckGoesOn_data() {
    QTest::addColumn<bool>("recording");
    QTest::newRow("PLAY") << false;
    QTest::newRow("RECORD") << true;
}

void TransportTest::failingOpenIsShownAndTheDeckGoesOn() {
    QFETCH(bool, recording);
    TransportDeck t;
    ModalAnswers answers;
    WriteFile(t.File("busy.tap"), TapeOfBlocks(kBlocks));
    answers.Files = {Path(t.File("busy.tap"))};
    t.device->OpenError = QStringLiteral("The sound device is busy.");

    t.PressQueued(recording ? t.deck->btnRecord : t.deck->btnPlay);
    QTRY_COMPARE_WITH_TIMEOUT(answers.MessageTexts.size(), qsizetype{1}, 10000);
    QCOMPARE(answers.MessageTexts.front(), QStringLiteral("The sound device is busy."));
    QCOMPARE(answers.MessageTitles.front(), QStringLiteral("ZOKA 2.1"));
    t.Settle();
    QCOMPARE(t.device->Commands, QStringList{"Open"});
    QVERIFY(!t.device->IsOpen());
    QCOMPARE(Keys(*t.deck), recording ? kRecorded : kTapeLoaded);
    QCOMPARE(t.Log().last(), recording ? QStringLiteral("Generating complete") : QStringLiteral("Process complete"));

    // The program goes on: the next press works once the device does.
    t.device->OpenError.clear();
    t.Press(recording ? t.deck->btnRecord : t.deck->btnPlay);
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
}

void TransportTest::failingSaveIsShownAndTheDeckGoesOn() {
    TransportDeck t;
    ModalAnswers answers;
    t.Press(t.deck->btnRecord);
    t.Settle();
    t.device->SaveError = QStringLiteral("The disk is full.");
    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(answers.MessageTexts, QStringList{"The disk is full."}, 10000);
    QCOMPARE(answers.MessageTitles, QStringList{"ZOKA 2.1"});
    t.Settle();
    // Nothing was saved, so nothing is decoded; the deck is Recorded and
    // still hears the device.
    QCOMPARE(t.Log(), kRecordLog + QStringList({"<<RECORDING...>>", "<<STOPPED>>"}));
    QCOMPARE(Keys(*t.deck), kRecorded);
    QVERIFY(t.device->Notify);
    QCOMPARE(answers.FileDialogs, 0);

    t.device->SaveError.clear();
    t.Press(t.deck->btnRecord);
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    QCOMPARE(t.device->Commands.mid(t.device->Commands.size() - 2), QStringList({"Open", "StartRecording"}));
}

void TransportTest::pressesDuringABuild_data() {
    QTest::addColumn<QString>("press");
    QTest::newRow("PLAY is ignored") << QStringLiteral("PLAY");
    QTest::newRow("EJECT is taken after the build") << QStringLiteral("EJECT");
    QTest::newRow("a speed is for the next build") << QStringLiteral("Max");
    QTest::newRow("STOP and PAUSE send nothing") << QStringLiteral("STOP PAUSE");
}

void TransportTest::pressesDuringABuild() {
    QFETCH(QString, press);
    TransportDeck t;
    ModalAnswers answers;
    // Long enough for the event queue to run many times while it is built.
    WriteFile(t.File("long.tap"), TapeOfBlocks({RandomBytes(3000, 3), RandomBytes(3000, 4)}));
    answers.Files = {Path(t.File("long.tap"))};

    // The presses come while the encoder lets the event queue run.
    bool pressed = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (pressed || !t.Log().contains(QStringLiteral("....Block 1 written"))) return;
        pressed = true;
        for (const QString& key : press.split(QLatin1Char(' '))) {
            if (key == QStringLiteral("PLAY")) t.deck->RunAction(t.deck->btnPlay);
            if (key == QStringLiteral("EJECT")) t.deck->RunAction(t.deck->btnEject);
            if (key == QStringLiteral("STOP")) t.deck->RunAction(t.deck->btnStop);
            if (key == QStringLiteral("PAUSE")) t.deck->RunAction(t.deck->btnPause);
            if (key == QStringLiteral("Max")) t.deck->mnuMax->trigger();
        }
    });
    presser.start(0);
    t.Press(t.deck->btnPlay);
    presser.stop();
    QVERIFY2(pressed, "the build gave the event queue no chance");
    QCOMPARE(answers.FileDialogs, 1);
    QCOMPARE(t.Log().count(QStringLiteral("..Building audio...")), press == QStringLiteral("EJECT") ? 0 : 1);

    if (press == QStringLiteral("EJECT")) {
        // The build ran to its end, then the tape came out; nothing plays.
        QCOMPARE(Keys(*t.deck), kEmpty);
        QVERIFY(t.deck->txtInput->isHidden());
        QVERIFY(t.Log().isEmpty());
        QVERIFY(!t.progress->isVisible());
        t.Settle();
        QVERIFY(t.device->Commands.isEmpty());
        return;
    }

    QCOMPARE(t.device->Commands, QStringList({"Open", "Play"}));
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    QCOMPARE(t.Log().last(), QStringLiteral("<<PLAYING...>>"));
    QCOMPARE(FirstRun(t.TempWave()), std::size_t{9});
    if (press == QStringLiteral("Max")) {
        // Built at the speed of the press that started it; the next PLAY
        // builds again at the new one.
        QVERIFY(t.deck->RebuildAudio);
        t.device->ReachEnd();
        t.Settle();
        t.Press(t.deck->btnPlay);
        QVERIFY(t.Log().contains(QStringLiteral("..Speed: MAX")));
        QCOMPARE(FirstRun(t.TempWave()), std::size_t{7});
    } else {
        QVERIFY(!t.deck->RebuildAudio);
    }
}

// "Play from" the third file of a four-file tape: the device gets exactly
// the encoder's signal of blocks 5 to 9, each as it is in the whole tape,
// and the counter starts at that file's time with the blocks counted among
// the whole tape's. PLAY then plays the whole tape again, from 000.
void TransportTest::playFromAFilePlaysTheRestOfTheTape() {
    TransportDeck t;
    ModalAnswers answers;
    const std::vector<Bytes> blocks = FourFileBlocks();
    WriteFile(t.File("four.tap"), TapeOfBlocks(blocks));
    const auto signalOf = [&](std::size_t first, std::size_t last) {
        Bytes signal;
        for (std::size_t n = first; n <= last; ++n) {
            std::vector<std::uint8_t> samples;
            EncodeBlock(blocks[n - 1], n > 1, CycleLengthsFor(TapeSpeed::Normal), samples);
            signal.insert(signal.end(), samples.begin(), samples.end());
        }
        return signal;
    };
    const auto played = [&] {
        const Bytes wave = ReadFile(t.TempWave());
        return Bytes(wave.begin() + 44, wave.end());
    };

    // No tape: the item is there, off and empty.
    t.deck->FillPlayFromMenu();
    QVERIFY(!t.deck->mnuPlayFrom->menuAction()->isEnabled());
    QVERIFY(t.deck->mnuPlayFrom->actions().isEmpty());

    t.deck->OpenTapeFile(Path(t.File("four.tap")));
    t.Settle();
    t.deck->FillPlayFromMenu();
    QVERIFY(t.deck->mnuPlayFrom->menuAction()->isEnabled());
    const QList<QAction*> items = t.deck->mnuPlayFrom->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), QStringLiteral("1  GAME1  (300 bytes, starts at 0:00)"));
    QVERIFY(items[2]->text().startsWith(QStringLiteral("3  LOADER  (90 bytes, starts at 0:")));

    items[2]->trigger();
    QCOMPARE(t.device->Commands, QStringList({"Open", "Play"}));
    QCOMPARE(t.device->OpenedFile, Path(t.TempWave()));
    QVERIFY(t.Log().contains(QStringLiteral("..From file 3 \"LOADER\", block 5")));
    const Bytes rest = signalOf(5, 9);
    const Bytes fromFile = played();
    QCOMPARE(fromFile.size(), rest.size());
    QVERIFY(fromFile == rest);

    // What the device has played so far: nothing, then two seconds.
    t.device->Recording = fromFile;
    t.device->Heard = 0;
    t.Settle();
    QCOMPARE(Keys(*t.deck), kRunning);
    const auto before = static_cast<std::int64_t>(signalOf(1, 4).size());
    QVERIFY(CounterSeconds(before) > 0);
    QCOMPARE(t.deck->Display->Shown().Counter, CounterSeconds(before));
    QVERIFY2(t.deck->Display->Shown().Where.starts_with("Block 5 of 9, "), t.deck->Display->Shown().Where.c_str());
    t.device->Heard = 2 * kMeterRate;
    QTRY_COMPARE(t.deck->Display->Shown().Counter, CounterSeconds(before + 2 * kMeterRate));
    // While it plays, an item chosen from the menu as it was does nothing,
    // and the menu, opened again, has nothing to choose (which deletes
    // those items).
    items[1]->trigger();
    QCOMPARE(t.device->Commands, QStringList({"Open", "Play"}));
    t.deck->FillPlayFromMenu();
    QVERIFY(!t.deck->mnuPlayFrom->menuAction()->isEnabled());
    QVERIFY(t.deck->mnuPlayFrom->actions().isEmpty());

    t.device->ReachEnd();
    t.Settle();
    t.Press(t.deck->btnPlay);
    QCOMPARE(played(), signalOf(1, 9));
    t.device->Recording = played();
    t.device->Heard = 0;
    t.Settle();
    QCOMPARE(t.deck->Display->Shown().Counter, 0);
    QCOMPARE(answers.FileDialogs, 0);
}

int main(int argc, char** argv) { return RunTransportTest<TransportTest>(argc, argv); }

#include "transport_test.moc"

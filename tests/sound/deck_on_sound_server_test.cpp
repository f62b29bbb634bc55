// The deck with its own sound device on a real sound server (started by
// with_pulse_server.sh): PLAY sends a tape through the sink, whose monitor
// is recorded and decoded; RECORD takes a tape played into the sink, and
// STOP decodes it into the tape file chosen in the save dialog.
#include <QTest>

#include <QMenu>

#include "deck/qt/deck_display.h"
#include "deck/qt/sound_choice.h"
#include "deck/qt/sound_device.h"
#include "sound/loopback.h"
#include "sound/sound_deck.h"
#include "sound/sound_server.h"

using namespace zoka;
using namespace zoka::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kStartTimeoutMs = 20000;

}  // namespace

class DeckOnSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playedTapeComesOutOfTheSoundCard();
    void recordedTapeIsDecodedAndSaved();
    void tapeFromOutsidePlaysWithCtrlP();
    void playFromAFileSendsTheRestOfTheTape();
    void soundMenusListTheServersDevicesAndRememberTheChoice();
};

void DeckOnSoundServerTest::playedTapeComesOutOfTheSoundCard() {
    const std::vector<Bytes> blocks = LoopbackBlocks();
    SoundDeck t;
    const QString tape = t.File("Loop.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(blocks));
    ModalAnswers answers;
    answers.Files = {tape};

    TempTree tree;
    std::vector<Bytes> decoded;
    RecordMonitorWhile(tree, t.File("monitor.raw"), decoded, [&] {
        t.Press(t.deck->btnPlay);
        QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<PLAYING...>>")), kStartTimeoutMs);
        QCOMPARE(Keys(*t.deck), kRunning);
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kRunTimeoutMs);
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QVERIFY(!t.deck->plyWave->IsOpen());
    });
    CompareBlocks(decoded, blocks);
    QCOMPARE(answers.UnexpectedDialogs, 0);
}

void DeckOnSoundServerTest::recordedTapeIsDecodedAndSaved() {
    const std::vector<Bytes> blocks = LoopbackBlocks();
    TempTree tree;
    const std::string signal = EncodeTape(tree, blocks);
    SoundDeck t;
    const QString saved = t.File("Recorded.tap");
    ModalAnswers answers;
    answers.Files = {saved};

    t.Press(t.deck->btnRecord);
    QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<RECORDING...>>")), kStartTimeoutMs);
    QCOMPARE(Keys(*t.deck), kRunning);
    auto* device = qobject_cast<SoundDevice*>(t.deck->plyWave);
    QVERIFY(device != nullptr);
    PlayIntoRecording(*device, QString::fromStdString(signal));

    t.Press(t.deck->btnStop);
    QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("Process complete"), kRunTimeoutMs);
    QCOMPARE(Keys(*t.deck), kRecorded);
    QVERIFY(t.Log().contains(QStringLiteral("..File: ") + saved + QStringLiteral(" saved")));
    CompareBlocks(BlocksOf(ReadFile(saved.toStdString())), blocks);
    QCOMPARE(answers.FileDialogs, 1);
}

// As after "zoka Loop.tap": the tape is loaded, and Ctrl+P plays it with no
// dialog through the sound card.
void DeckOnSoundServerTest::tapeFromOutsidePlaysWithCtrlP() {
    const std::vector<Bytes> blocks = LoopbackBlocks();
    SoundDeck t;
    const QString tape = t.File("Loop.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(blocks));
    ModalAnswers answers;
    t.deck->show();
    t.deck->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.deck.get()));
    t.deck->OpenTapeFile(tape);
    QCOMPARE(Keys(*t.deck), kTapeLoaded);

    TempTree tree;
    std::vector<Bytes> decoded;
    RecordMonitorWhile(tree, t.File("monitor.raw"), decoded, [&] {
        QTest::keyClick(t.deck.get(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<PLAYING...>>")), kStartTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kRunTimeoutMs);
        QCOMPARE(answers.FileDialogs, 0);
    });
    CompareBlocks(decoded, blocks);
}

// "Play from" the third of four files: what comes out of the sound card
// decodes to the tape's blocks from that file's header on, and the counter
// runs on from that file's time.
void DeckOnSoundServerTest::playFromAFileSendsTheRestOfTheTape() {
    const std::vector<Bytes> blocks = FourFileBlocks();
    SoundDeck t;
    const QString tape = t.File("Four.tap");
    WriteFile(tape.toStdString(), TapeOfBlocks(blocks));
    ModalAnswers answers;
    t.deck->OpenTapeFile(tape);
    QCOMPARE(Keys(*t.deck), kTapeLoaded);
    t.deck->FillPlayFromMenu();
    const QList<QAction*> items = t.deck->mnuPlayFrom->actions();
    QCOMPARE(items.size(), 4);

    TempTree tree;
    std::vector<Bytes> decoded;
    int counter = -1;
    RecordMonitorWhile(tree, t.File("monitor.raw"), decoded, [&] {
        items[2]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<PLAYING...>>")), kStartTimeoutMs);
        counter = t.deck->Display->Shown().Counter;
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kRunTimeoutMs);
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
    });
    CompareBlocks(decoded, std::vector<Bytes>(blocks.begin() + 4, blocks.end()));
    // Blocks 1 to 4 take well over ten seconds at Normal speed.
    QVERIFY2(counter >= 10, qPrintable(QString::number(counter)));
    QCOMPARE(answers.FileDialogs, 0);
}

namespace {

// The items of a sound menu as it shows: caption, and whether marked.
QStringList MenuItems(QMenu& menu) {
    Q_EMIT menu.aboutToShow();
    QStringList items;
    for (const QAction* item : menu.actions()) {
        if (!item->isSeparator()) items << (item->isChecked() ? QStringLiteral("* ") : QString()) + item->text();
    }
    return items;
}

QAction* MenuItemFor(QMenu& menu, const QString& name) {
    Q_EMIT menu.aboutToShow();
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator() && item->isCheckable() && item->data().toString() == name) return item;
    }
    return nullptr;
}

}  // namespace

void DeckOnSoundServerTest::soundMenusListTheServersDevicesAndRememberTheChoice() {
    {
        SoundDeck t;
        const QStringList outputs = MenuItems(*t.deck->mnuOutput);
        QCOMPARE(outputs.value(0), QStringLiteral("* System default"));
        QCOMPARE(outputs.size(), 2);  // the test sink
        QAction* sink = MenuItemFor(*t.deck->mnuOutput, QStringLiteral("zoka_sink"));
        QVERIFY(sink != nullptr);
        sink->trigger();
        QCOMPARE(StoredSoundDevice(false), std::string("zoka_sink"));
        QCOMPARE(MenuItems(*t.deck->mnuOutput).value(0), QStringLiteral("System default"));
        QVERIFY(MenuItemFor(*t.deck->mnuOutput, QStringLiteral("zoka_sink"))->isChecked());
        QCOMPARE(MenuItems(*t.deck->mnuInput).value(0), QStringLiteral("* System default"));
    }
    // Remembered, and gone by the next start: marked as not found, and the
    // default output plays, with a line that says so.
    StoreSoundDevice(false, "zoka_gone");
    {
        SoundDeck t;
        QVERIFY(MenuItems(*t.deck->mnuOutput).contains(QStringLiteral("* zoka_gone (not found)")));
        const QString tape = t.File("Loop.tap");
        WriteFile(tape.toStdString(), TapeOfBlocks(LoopbackBlocks()));
        t.deck->OpenTapeFile(tape);
        t.Press(t.deck->btnPlay);
        QTRY_VERIFY_WITH_TIMEOUT(t.Log().contains(QStringLiteral("<<PLAYING...>>")), kStartTimeoutMs);
        QCOMPARE(t.Log().filter(QStringLiteral("..Sound output \"zoka_gone\" is gone: the default one plays")).size(),
                 1);
        t.Press(t.deck->btnStop);
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("<<STOPPED>>"), kStartTimeoutMs);
        MenuItemFor(*t.deck->mnuOutput, QString())->trigger();
    }
    QCOMPARE(StoredSoundDevice(false), std::string());
}

int main(int argc, char** argv) { return RunTransportTest<DeckOnSoundServerTest>(argc, argv); }

#include "deck_on_sound_server_test.moc"

// Tapes that reach the deck from outside its open dialog: the command line
// (through OpenTapeFile, as the program's entry calls it), a second start
// and a drop. Such a tape is loaded as the dialog's choice would be, so
// that PLAY plays it without asking; a running deck keeps running.
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "conversion/block_fixture.h"
#include "deck/qt/dropped_file.h"
#include "support/tape_builder.h"
#include "transport/transport_fixture.h"

using namespace zoka;
using namespace zoka::test;

namespace {

// Checks how a tape gets into the deck by looking at the deck's label, keys and log and at the
// commands that reach the device. A test that needs a deck builds a fresh TransportDeck, writes
// its files under it, hands one over or drops it, and presses keys with Press. Settle lets work
// that was put off run, so a check before it sees what happened at once, and a check after it also
// sees what came later. ModalAnswers holds the file names for the dialogs and counts them; its
// Files must be set before the dialog comes up.
const std::vector<Bytes> kBlocks = {RandomBytes(300, 1), RandomBytes(40, 2)};

// QString::fromStdString reads the bytes as UTF-8, so a file name used here has to be in that
// encoding.
QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A drag of `file` that enters the deck and, when taken, is dropped on it.
// True when the deck took it.
bool DropOn(TfrmMain& deck, const QString& file) {
    // The events keep only a pointer to this object, so it must outlive both of them. It is gone
    // when DropOn returns, so a deck that loads the tape later must have taken the path out of it
    // while handling the drop.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(60, 40);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&deck, &enter);
    // Outside a test Qt sends no drop to a widget that refused the drag. Here the events are sent
    // by hand, so the helper has to stop by itself. A drag event starts out ignored and counts as
    // accepted only when the deck accepts it.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&deck, &drop);
    return drop.isAccepted();
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// _data at its end, if there is one.
class OpeningTapesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing is settled between OpenTapeFile and the first checks, so the label and the keys must
    // have changed by the time the call returns. Loading alone sends the device nothing and logs
    // nothing; both start with PLAY.
    void aTapeFromOutsideIsLoadedAndPlayPlaysIt() {
        TransportDeck t;
        ModalAnswers answers;
        // The tape lies in a folder of its own so that the check of the current folder below can
        // tell whether opening the tape changed it.
        QDir().mkpath(Path(t.File("tapes")));
        WriteFile(t.File("tapes/Game.tap"), TapeOfBlocks(kBlocks));
        const QString tape = Path(t.File("tapes/Game.tap"));

        t.deck->OpenTapeFile(tape);
        QCOMPARE(t.deck->txtInput->text(), QStringLiteral("GAME.TAP"));
        // isVisibleTo asks whether the label would show if the deck did, so the answer doesn't
        // depend on the deck being on the screen.
        QVERIFY(t.deck->txtInput->isVisibleTo(t.deck.get()));
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QVERIFY(t.device->Commands.isEmpty());
        QVERIFY(t.Log().isEmpty());
        // The open dialog is left as after choosing it.
        QCOMPARE(QString::fromStdString(t.deck->dlgOpen.FileName), tape);
        QCOMPARE(QDir::currentPath(), QFileInfo(tape).absolutePath());

        t.Press(t.deck->btnPlay);
        // No file dialog has come up: PLAY took the tape that was handed over. The two commands
        // and the first two log lines are there straight after the press, before Settle.
        QCOMPARE(answers.FileDialogs, 0);
        QCOMPARE(t.device->Commands, QStringList({"Open", "Play"}));
        QCOMPARE(t.Log().mid(0, 2), QStringList({"Processing file:", "GAME.TAP"}));
        t.Settle();
        QCOMPARE(Keys(*t.deck), kRunning);
        QCOMPARE(t.Log().last(), QStringLiteral("<<PLAYING...>>"));
    }

    // After a playback another tape takes the place of the first; after a
    // recording one turns PLAY on.
    void aTapeFromOutsideReplacesWhatIsLoaded_data() {
        QTest::addColumn<bool>("afterRecording");
        QTest::newRow("after a playback") << false;
        QTest::newRow("after a recording") << true;
    }
    // Brings the deck to the end of a run, hands over Second.tap, and plays it to see that its
    // contents, and not just its name, have taken the place of what was there.
    void aTapeFromOutsideReplacesWhatIsLoaded() {
        QFETCH(bool, afterRecording);
        TransportDeck t;
        ModalAnswers answers;
        WriteFile(t.File("First.tap"), TapeOfBlocks(kBlocks));
        // One block against the two of First.tap. The log of the last run must therefore name
        // block 1 as written and never block 2, which it would if First.tap were still loaded.
        WriteFile(t.File("Second.tap"), TapeOfBlocks({RandomBytes(90, 5)}));
        // Set before the key is pressed, as the run will ask for it: PLAY for the tape to read, a
        // recording for the name to save under.
        answers.Files = {Path(t.File(afterRecording ? "saved.tap" : "First.tap"))};
        t.Press(afterRecording ? t.deck->btnRecord : t.deck->btnPlay);
        t.Settle();
        if (afterRecording) {
            // A recording goes on until STOP, while a playback is ended here by the device
            // reaching the end of its sound.
            t.Press(t.deck->btnStop);
        } else {
            t.device->ReachEnd();
        }
        t.Settle();
        QCOMPARE(Keys(*t.deck), afterRecording ? kRecorded : kTapeLoaded);
        const QStringList ended = t.Log();
        QVERIFY(ended.contains(QStringLiteral("<<STOPPED>>")));

        t.deck->OpenTapeFile(Path(t.File("Second.tap")));
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QCOMPARE(t.deck->txtInput->text(), QStringLiteral("SECOND.TAP"));
        // The lines of the run that ended stay until the next run starts.
        QCOMPARE(t.Log(), ended);
        t.Press(t.deck->btnPlay);
        // The log starts with the new run's lines, so PLAY has emptied it of the run before.
        QCOMPARE(t.Log().mid(0, 2), QStringList({"Processing file:", "SECOND.TAP"}));
        QVERIFY(t.Log().contains(QStringLiteral("....Block 1 written")));
        QVERIFY(!t.Log().contains(QStringLiteral("....Block 2 written")));
        QCOMPARE(answers.UnexpectedDialogs, 0);
    }

    void aRunningDeckKeepsRunning_data() {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("line");
        QTest::newRow("playing") << "PLAY"
                                 << "..Other.tap not loaded: the deck is playing";
        QTest::newRow("paused playing") << "PLAY PAUSE"
                                        << "..Other.tap not loaded: the deck is playing";
        QTest::newRow("recording") << "RECORD"
                                   << "..Other.tap not loaded: the deck is recording";
        QTest::newRow("paused recording") << "RECORD PAUSE"
                                          << "..Other.tap not loaded: the deck is recording";
    }
    // Presses the keys named in the row one after another, settling after each: "PLAY PAUSE"
    // starts a playback and then pauses it. Then it hands over a second tape and checks that one
    // log line is all that changes.
    void aRunningDeckKeepsRunning() {
        QFETCH(QString, run);
        QFETCH(QString, line);
        TransportDeck t;
        ModalAnswers answers;
        WriteFile(t.File("Game.tap"), TapeOfBlocks(kBlocks));
        WriteFile(t.File("Other.tap"), TapeOfBlocks(kBlocks));
        answers.Files = {Path(t.File("Game.tap"))};
        for (const QString& key : run.split(QLatin1Char(' '))) {
            // Any word other than PLAY and RECORD presses PAUSE, so a new key in the rows needs
            // its own case here.
            t.Press(key == QStringLiteral("PLAY")     ? t.deck->btnPlay
                    : key == QStringLiteral("RECORD") ? t.deck->btnRecord
                                                      : t.deck->btnPause);
            t.Settle();
        }
        const QStringList before = t.Log();
        const QStringList commands = t.device->Commands;
        const QString label = t.deck->txtInput->text();

        t.deck->OpenTapeFile(Path(t.File("Other.tap")));
        // The refusal adds exactly one line after those already there. It gives the file name as
        // written, Other.tap, where the label would show it in capitals.
        QCOMPARE(t.Log(), before + QStringList{line});
        QCOMPARE(Keys(*t.deck), kRunning);
        QCOMPARE(t.deck->txtInput->text(), label);
        t.Settle();
        // Compared after Settle, so that a command put off until later would be caught too.
        QCOMPARE(t.device->Commands, commands);

        // STOP, and the tape goes in.
        t.Press(t.deck->btnStop);
        t.Settle();
        answers.Files = {Path(t.File("saved.tap"))};
        t.deck->OpenTapeFile(Path(t.File("Other.tap")));
        QCOMPARE(t.deck->txtInput->text(), QStringLiteral("OTHER.TAP"));
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
    }

    // The same lines as when the name is chosen in PLAY's dialog; nothing
    // is loaded.
    void aFileThatCantBeReadIsReportedAsPlayReportsIt() {
        // Kept outside the block below so that the first deck and its dialog answers are gone
        // before the second deck is built, and only the texts remain to compare.
        QStringList fromDialog;
        QString missing;
        {
            TransportDeck t;
            ModalAnswers answers;
            answers.Files = {Path(t.File("Missing.tap"))};
            missing = Path(t.File("Missing.tap"));
            t.Press(t.deck->btnPlay);
            fromDialog = t.Log();
        }
        // The path is a parameter because the two decks need not keep their files in the same
        // folder. The second line has just the name in capitals, the third the full path.
        const auto failed = [](const QString& path) {
            return QStringList(
                {QStringLiteral("Processing file:"), QStringLiteral("MISSING.TAP"),
                 QStringLiteral("Can't read TAPE: ") + path + QStringLiteral(": No such file or directory"),
                 QStringLiteral("Process TERMINATED")});
        };
        QCOMPARE(fromDialog, failed(missing));

        TransportDeck t;
        ModalAnswers answers;
        // This line must be gone afterwards: a tape that can't be read starts the log anew, unlike
        // one that loads, which leaves the log as it was.
        t.progress->ReportLine("an earlier line");
        t.deck->OpenTapeFile(Path(t.File("Missing.tap")));
        QCOMPARE(t.Log(), failed(Path(t.File("Missing.tap"))));
        QVERIFY(t.progress->isVisible());
        QCOMPARE(Keys(*t.deck), kEmpty);
        QVERIFY(t.deck->txtInput->isHidden());
        t.Settle();
        QVERIFY(t.device->Commands.isEmpty());
        QCOMPARE(answers.FileDialogs, 0);
    }

    // A tape handed over, or dropped, while a dialog is open (the Save As
    // after a recording) waits until the dialog has closed.
    void aTapeThatComesWhileADialogIsOpenWaitsForIt_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("handed over") << false;
        QTest::newRow("dropped") << true;
    }
    // exec() runs an event loop of its own, so the tape has to be handed over from a timer that
    // fires inside it. The state is noted while the dialog is open and compared once it has
    // closed.
    void aTapeThatComesWhileADialogIsOpenWaitsForIt() {
        QFETCH(bool, dropped);
        TransportDeck t;
        WriteFile(t.File("Waiting.tap"), TapeOfBlocks(kBlocks));
        const QString tape = Path(t.File("Waiting.tap"));
        // With a line already in the log, the comparison below shows that the waiting tape neither
        // empties the log nor adds to it.
        t.deck->ReportLine("..File: RECORDED.TAP saved");
        const QStringList lines = t.Log();

        QDialog dialog(t.deck.get());
        QString keysWhileOpen;
        QStringList logWhileOpen;
        QTimer::singleShot(0, &dialog, [&] {
            if (dropped) {
                QVERIFY(DropOn(*t.deck, tape));
            } else {
                t.deck->OpenTapeFile(tape);
            }
            // Half a second of running events gives a tape that doesn't wait the time to show
            // itself before the dialog closes.
            QTimer::singleShot(500, &dialog, [&] {
                keysWhileOpen = Keys(*t.deck);
                logWhileOpen = t.Log();
                QVERIFY(t.deck->txtInput->isHidden());
                dialog.accept();
            });
        });
        dialog.exec();
        QCOMPARE(keysWhileOpen, kEmpty);
        QCOMPARE(logWhileOpen, lines);
        // Loading comes at some point after the dialog has closed, so the label is polled and not
        // read just once.
        QTRY_COMPARE(t.deck->txtInput->text(), QStringLiteral("WAITING.TAP"));
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
    }

    void aDroppedTapeIsLoaded() {
        TransportDeck t;
        ModalAnswers answers;
        WriteFile(t.File("Dropped.TAP"), TapeOfBlocks(kBlocks));
        // The file's ending is in capitals, which must not keep the deck from taking it.
        QVERIFY(DropOn(*t.deck, Path(t.File("Dropped.TAP"))));
        // Loaded once the drop has been answered.
        QVERIFY(t.deck->txtInput->isHidden());
        t.Settle();
        QCOMPARE(t.deck->txtInput->text(), QStringLiteral("DROPPED.TAP"));
        QCOMPARE(Keys(*t.deck), kTapeLoaded);
        QCOMPARE(answers.FileDialogs, 0);
    }

    // Makes a sound file from a known block, drops it, and expects the tape saved from it to hold
    // that same block, byte for byte.
    void aDroppedRecordingIsRecovered() {
        TransportDeck t;
        ModalAnswers answers;
        const Bytes block = HeaderBlock("DROPPED");
        SignalBuilder signal;
        signal.Level(128, 441).Block(block, 2000).Level(128, 441);
        WriteFile(t.File("take.wav"), WaveFile(signal.Samples()));
        answers.Files = {Path(t.File("recovered.tap"))};

        QVERIFY(DropOn(*t.deck, Path(t.File("take.wav"))));
        // The recovery goes on after the drop has returned, so both waits poll, for up to ten
        // seconds each. The one file dialog is answered with recovered.tap.
        QTRY_COMPARE_WITH_TIMEOUT(answers.FileDialogs, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("Process complete"), 10000);
        QCOMPARE(ReadFile(t.File("recovered.tap")), TapeOfBlocks({block}));
        // The deck's tape is not touched.
        QCOMPARE(Keys(*t.deck), kEmpty);
    }

    void whatADropIsTakenFor_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        // The length is given because the text holds zero bytes: without it the array would end
        // after "RIFF" and \x24, at 5 bytes instead of 16.
        const QByteArray wave("RIFF\x24\0\0\0WAVEfmt ", 16);
        QByteArray signed128(160, ' ');
        // The signature is 25 characters long and replaces as many spaces, bytes 128 to 152, so
        // the array stays 160 bytes long.
        signed128.replace(128, 25, "ENTERPRISE 128K TAPE FILE");
        const auto tape = static_cast<int>(DroppedFileKind::Tape);
        const auto recording = static_cast<int>(DroppedFileKind::Recording);
        const auto other = static_cast<int>(DroppedFileKind::Other);
        // The contents say nothing of a tape here, so the name alone must decide; in the signature
        // and header rows it is the other way round.
        QTest::newRow("tape by its name") << "game.tap" << QByteArray("anything") << tape;
        QTest::newRow("name in capitals") << "GAME.TAP" << QByteArray("anything") << tape;
        QTest::newRow("tape by its signature") << "game" << signed128 << tape;
        QTest::newRow("wave by its name") << "take.WAV" << QByteArray("anything") << recording;
        QTest::newRow("wave by its header") << "take.rec" << wave << recording;
        QTest::newRow("something else") << "notes.txt" << QByteArray("RIFF but not a wave") << other;
        QTest::newRow("empty file") << "empty" << QByteArray() << other;
    }
    void whatADropIsTakenFor() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out what QFile still holds in its buffer, so that the contents can be
        // read back from the path.
        file.close();
        QCOMPARE(static_cast<int>(KindOfDroppedFile(path)), kind);
    }

    void aDropTheDeckCantTakeIsRefused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(QDir::tempPath())};
        QTest::newRow("a missing file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/no/such/game.tap"))};
        QTest::newRow("an address") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/game.tap"))};
        QTest::newRow("two tapes") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a.tap")),
                                                  QUrl::fromLocalFile(QStringLiteral("/b.tap"))};
    }
    void aDropTheDeckCantTakeIsRefused() {
        QFETCH(QList<QUrl>, urls);
        TransportDeck t;
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(60, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.deck.get(), &enter);
        QVERIFY(!enter.isAccepted());
        // DropOn would tell only that the drop was refused. The data is made here so that
        // DroppedLocalFile can be asked about it as well.
        QCOMPARE(KindOfDroppedFile(DroppedLocalFile(data)), DroppedFileKind::Other);
    }
};

int main(int argc, char** argv) { return RunTransportTest<OpeningTapesTest>(argc, argv); }

#include "opening_tapes_test.moc"

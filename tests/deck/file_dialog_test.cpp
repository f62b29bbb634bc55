// The deck's open and save dialogs, and the Conversion items that run
// extraction, building and recovery through them.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include "conversion/block_fixture.h"
#include "deck_test_support.h"
#include "support/tape_builder.h"

using zoka::DeckFileDialog;
using zoka::test::DeckFixture;
using zoka::test::DialogAnswers;

namespace {

// The dialogs keep names as std::string in the platform's file name encoding. Decoding them with
// decodeName gives a QString that compares equal to the paths the tests build.
QString Path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Creates the parent folders first, so callers can name files in subfolders that don't exist yet.
// It has to return void, because QVERIFY and QCOMPARE return from the enclosing function on
// failure. They leave only this helper, so the calling test records the failure and runs on. The
// destructor of `file` closes it, which puts the bytes on disk before the caller opens a dialog.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened reads as "(missing)", so a comparison tells it from an empty file
// and the failure output says so.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// What a dialog looked like when it opened.
struct Seen {
    // Watch fills these by position, so the order here must match its braces. Four of the fields
    // are QStrings, and swapping two of them would still compile.
    QString title;
    QString folder;
    QStringList selected;
    QStringList filters;
    QString filter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    QString suffix;
};

// Wraps the answer `then` so that the state of the dialog is recorded before anything touches it.
// The lambda holds `seen` by reference, so the caller's Seen must outlive the DialogAnswers that
// carries it.
DialogAnswers::Answer Watch(Seen& seen, DialogAnswers::Answer then) {
    return [&seen, then](QFileDialog& dialog) {
        seen = {dialog.windowTitle(),        dialog.directory().absolutePath(),
                dialog.selectedFiles(),      dialog.nameFilters(),
                dialog.selectedNameFilter(), dialog.fileMode(),
                dialog.acceptMode(),         dialog.defaultSuffix()};
        // Runs last, because the answer changes the selection and ends the dialog, after which the
        // opening state is gone.
        then(dialog);
    };
}

// Answers the next message box with `button`, however deep it opens.
class MessageBoxAnswer {
public:
    // Must be constructed before the call that opens the box, since that call blocks until the box
    // is answered. The timer then fires inside the nested event loop of the dialog. The lambda
    // captures `this`, and the connection ends with timer_, so it can't run on a destroyed object.
    explicit MessageBoxAnswer(QMessageBox::StandardButton button) {
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // While the file dialog itself is the active modal widget, the cast gives null and the
            // timer simply tries again 20 ms later.
            if (box == nullptr) return;
            // The text is copied and the timer stopped before the click, because the click closes
            // the box and may destroy it. A stopped timer also leaves later boxes alone: one
            // object answers one question.
            text = box->text();
            timer_.stop();
            box->button(button)->click();
        });
        timer_.start(20);
    }
    // Stays empty if no message box ever appeared.
    QString text;

private:
    QTimer timer_;
};

// The columns of a dialog's list of files that are cut off at the right or
// narrower than what they list, described; none while nothing is listed.
QStringList CutColumns(const QTreeView& view) {
    const QAbstractItemModel* model = view.model();
    const int rows = model->rowCount(view.rootIndex());
    // An empty or hidden view counts as a finding, not as success. Otherwise a caller that waits
    // for an empty result would stop before the folder has been read.
    if (rows == 0 || !view.isVisible()) return {QStringLiteral("nothing listed")};
    const QHeaderView* header = view.header();
    QStringList cut;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        int needed = 0;
        for (int row = 0; row < rows; ++row) {
            // The widest cell decides what the column needs; the header's own text isn't measured.
            needed = std::max(needed, view.sizeHintForIndex(model->index(row, section, view.rootIndex())).width());
        }
        // Both conditions are needed. With columns of 200 and 80 in a viewport of 270, the second
        // ends at 280 and is reported even if its cells need only 60. A column that ends inside
        // the viewport is still reported when it is narrower than its widest cell.
        const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
        if (right > view.viewport()->width() || header->sectionSize(section) < needed) {
            cut << QStringLiteral("%1: %2 wide for %3, ends at %4 of %5")
                       .arg(model->headerData(section, Qt::Horizontal).toString())
                       .arg(header->sectionSize(section))
                       .arg(needed)
                       .arg(right)
                       .arg(view.viewport()->width());
        }
    }
    return cut;
}

}  // namespace

// Each test builds its own DeckFixture and works in that fixture's folder. The answers are set up
// before Execute or a menu trigger, because those return only once the dialogs have been closed.
// The checks afterwards look at what the dialog recorded, the log in the progress window, or the
// files on disk. The current directory belongs to the whole process and is part of what the
// dialogs read and change.
class FileDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aChosenTapeBecomesTheFileNameAndItsFolderCurrent() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        DeckFileDialog& open = windows.deck->dlgOpen;
        const QString tape = windows.FilePath(QStringLiteral("tapes/Game.tap"));
        WriteFile(tape, "tape");

        Seen first;
        {
            // The inner scope ends these answers before the second set is created further down, so
            // the two never overlap.
            DialogAnswers answers({Watch(first, DialogAnswers::Choose({tape}))});
            QVERIFY(open.Execute());
            QVERIFY(answers.AllUsed());
        }
        QCOMPARE(first.title, QStringLiteral("Open"));
        QCOMPARE(first.folder, windows.Folder());
        QCOMPARE(first.filters, (QStringList{"EP Tape Files (*.tap)", "All files (*)"}));
        QCOMPARE(first.filter, QStringLiteral("EP Tape Files (*.tap)"));
        QCOMPARE(first.accept, QFileDialog::AcceptOpen);
        QCOMPARE(Path(open.FileName), tape);
        QCOMPARE(open.Files.size(), std::size_t{1});
        // FilterIndex counts from 1, so 1 is the first filter, the tape files.
        QCOMPARE(open.FilterIndex, 1);
        // Accepting a file moves the process to that file's folder, not just the dialog.
        QCOMPARE(QDir::currentPath(), QFileInfo(tape).absolutePath());

        // Next time it opens on that file; cancelling changes nothing.
        QDir::setCurrent(windows.Folder());
        Seen second;
        // The current directory has just been moved back to the fixture's folder. If the dialog
        // still opens in "tapes", the folder must come from FileName and not from the current
        // directory.
        DialogAnswers again({Watch(second, DialogAnswers::Cancel())});
        QVERIFY(!open.Execute());
        QCOMPARE(second.folder, QFileInfo(tape).absolutePath());
        QCOMPARE(second.selected, QStringList{tape});
        QCOMPARE(Path(open.FileName), tape);
        // Cancelling must not move the current directory to the folder the dialog was showing.
        QCOMPARE(QDir::currentPath(), windows.Folder());
    }

    // Name, size, type and date side by side, each as wide as what it lists
    // and none cut off at the right, once the folder has been read.
    void bothDialogsOpenWideEnoughForTheirColumns_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("save") << false;
    }
    void bothDialogsOpenWideEnoughForTheirColumns() {
        QFETCH(bool, open);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        // The long name makes the name column need much room, which is what could push the other
        // columns out at the right.
        WriteFile(windows.FilePath(QStringLiteral("A game with a long name, part one.tap")), "tape");
        QStringList columns;
        DialogAnswers answers({[&columns](QFileDialog& dialog) {
            // The list is found by the object name Qt gives it in its own file dialog. If there is
            // none, the pointer is null and the loop ends at its time limit with "no list of
            // files".
            const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            QElapsedTimer waiting;
            waiting.start();
            // The folder is read in the background and the columns are laid out afterwards, so one
            // measurement could come too early. Each round lets events run, measures again, and
            // stops once nothing is cut or 3 seconds have passed. The last result stays in
            // `columns` for the failure message.
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                columns = view != nullptr ? CutColumns(*view) : QStringList{QStringLiteral("no list of files")};
            } while (!columns.isEmpty() && waiting.elapsed() < 3000);
            dialog.reject();
        }});
        // The answer ends with reject(), so Execute must report false here.
        QVERIFY(!(open ? windows.deck->dlgOpen : windows.deck->dlgSave).Execute());
        QVERIFY(answers.AllUsed());
        QVERIFY2(columns.isEmpty(), qPrintable(columns.join(QStringLiteral("; "))));
    }

    void typedNamesAreCompletedOnlyToFilesThatExist_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("tape named without suffix") << "Game"
                                                   << "Game.tap";
        QTest::newRow("file without suffix") << "LOADER"
                                             << "LOADER";
        QTest::newRow("missing, without suffix") << "missing"
                                                 << "missing";
        // The operation that asked reports that it can't read it.
        QTest::newRow("missing, with suffix") << "missing.tap"
                                              << "missing.tap";
    }
    // "Game" has no exact match but "Game.tap" exists, so the suffix is added. "LOADER" exists
    // both ways and the exact name wins. For "missing" neither form exists, so the name comes back
    // as typed.
    void typedNamesAreCompletedOnlyToFilesThatExist() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        WriteFile(windows.FilePath(QStringLiteral("Game.tap")), "tape");
        WriteFile(windows.FilePath(QStringLiteral("LOADER")), "program");
        // Without this second file, the LOADER row couldn't show that an exact match goes before
        // the completed name.
        WriteFile(windows.FilePath(QStringLiteral("LOADER.tap")), "tape");
        DialogAnswers answers({DialogAnswers::Choose({typed})});
        QVERIFY(windows.deck->dlgOpen.Execute());
        QCOMPARE(Path(windows.deck->dlgOpen.FileName), windows.FilePath(chosen));
    }

    void severalFilesComeInTheOrderChosen() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        DeckFileDialog& open = windows.deck->dlgOpen;
        WriteFile(windows.FilePath(QStringLiteral("files/B.PRG")), "b");
        WriteFile(windows.FilePath(QStringLiteral("files/a.dat")), "a");
        open.AllowMultiSelect = true;
        // Neither file ends in .tap, so the second filter, "All files (*)", is the one that lists
        // them.
        open.FilterIndex = 2;
        open.FileName = windows.FilePath(QStringLiteral("files/B.PRG")).toStdString();

        Seen seen;
        DialogAnswers answers({Watch(seen, DialogAnswers::Choose({"B.PRG", "a.dat"}))});
        QVERIFY(open.Execute());
        QCOMPARE(seen.mode, QFileDialog::ExistingFiles);
        QCOMPARE(seen.filter, QStringLiteral("All files (*)"));
        QCOMPARE(open.Files.size(), std::size_t{2});
        // A sort that ignores case would put a.dat first, so finding B.PRG here shows that the
        // order of choosing was kept.
        QCOMPARE(Path(open.Files[0]), windows.FilePath(QStringLiteral("files/B.PRG")));
        QCOMPARE(Path(open.Files[1]), windows.FilePath(QStringLiteral("files/a.dat")));
        QCOMPARE(open.FilterIndex, 2);
    }

    void theSaveDialogAddsTheSuffixAndAsksBeforeReplacing() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        DeckFileDialog& save = windows.deck->dlgSave;

        Seen seen;
        {
            DialogAnswers answers({Watch(seen, DialogAnswers::Choose({QStringLiteral("game")}))});
            QVERIFY(save.Execute());
        }
        QCOMPARE(seen.title, QStringLiteral("Save As"));
        QCOMPARE(seen.accept, QFileDialog::AcceptSave);
        // With no name chosen yet, the dialog suggests Untitled.tap in the current folder.
        QCOMPARE(seen.selected, QStringList{windows.FilePath(QStringLiteral("Untitled.tap"))});
        QCOMPARE(Path(save.FileName), windows.FilePath(QStringLiteral("game.tap")));

        // The file has to exist before the second save, or there would be nothing to ask about.
        WriteFile(windows.FilePath(QStringLiteral("game.tap")), "old");
        // Set up before Execute, since the question opens on top of the save dialog while Execute
        // is still running.
        MessageBoxAnswer replace(QMessageBox::Yes);
        DialogAnswers again({DialogAnswers::Choose({QStringLiteral("game.tap")})}, false);
        QVERIFY(save.Execute());
        // If no question was asked the text is empty and this fails, so it checks both that the
        // box appeared and that it named the file.
        QVERIFY2(replace.text.contains(QStringLiteral("game.tap")), qPrintable(replace.text));
    }

    void buildAndExtractRunThroughTheMenuAndTheDialogs() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        QByteArray program(5000, '\0');
        // The bytes run through all 256 values before repeating, because 7 is odd: i = 36 gives
        // 252 and i = 37 gives 259, stored as 3. Lost, shifted or altered bytes would therefore
        // show in the comparison at the end.
        for (int i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7);
        WriteFile(windows.FilePath(QStringLiteral("images/GAME")), program);
        WriteFile(windows.FilePath(QStringLiteral("images/README.TXT")), "Load me.\n");

        {
            // The answers are used in the order the dialogs open: first the files to put on the
            // tape, then the name of the tape.
            DialogAnswers build({DialogAnswers::Choose({windows.FilePath(QStringLiteral("images/GAME")),
                                                        windows.FilePath(QStringLiteral("images/README.TXT"))}),
                                 DialogAnswers::Choose({windows.FilePath(QStringLiteral("built.tap"))})});
            deck.mnuBuild->trigger();
            QVERIFY(build.AllUsed());
            QCOMPARE(build.UnexpectedMessages, QStringList{});
        }
        const QStringList built = windows.progress->Lines();
        QVERIFY2(built.contains(QStringLiteral("Process complete")), qPrintable(built.join('\n')));
        QVERIFY(windows.progress->isVisible());

        // Extraction asks only for the tape. The files go to a folder beside it, named after it
        // without the suffix: built.tap gives built/.
        DialogAnswers extract({DialogAnswers::Choose({windows.FilePath(QStringLiteral("built.tap"))})});
        deck.mnuExtract->trigger();
        QVERIFY(extract.AllUsed());
        QCOMPARE(extract.UnexpectedMessages, QStringList{});
        const QStringList extracted = windows.progress->Lines();
        QVERIFY2(extracted.contains(QStringLiteral("Process complete")), qPrintable(extracted.join('\n')));
        QCOMPARE(ReadFile(windows.FilePath(QStringLiteral("built/GAME"))), program);
        QCOMPARE(ReadFile(windows.FilePath(QStringLiteral("built/README.TXT"))), QByteArray("Load me.\n"));
    }

    void recoverARecordingRunsThroughTheMenuAndTheDialogs() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        const zoka::test::Bytes block = zoka::test::HeaderBlock("RECOVERED");
        zoka::test::SignalBuilder signal;
        // The lead-in of 441 samples lasts 0.01 s at 44100 samples a second, which is where the
        // expected log line places block 1.
        signal.Level(128, 441).Block(block, 2000).Level(128, 441);
        const zoka::test::Bytes wave = zoka::test::WaveFile(signal.Samples());
        // The size is passed explicitly because the data is binary. Without it, QByteArray would
        // stop at the first zero byte.
        WriteFile(windows.FilePath(QStringLiteral("take.wav")),
                  QByteArray(reinterpret_cast<const char*>(wave.data()), static_cast<qsizetype>(wave.size())));

        DialogAnswers answers({DialogAnswers::Choose({windows.FilePath(QStringLiteral("take.wav"))}),
                               DialogAnswers::Choose({windows.FilePath(QStringLiteral("recovered.tap"))})});
        windows.deck->mnuRecover->trigger();
        QVERIFY(answers.AllUsed());
        QCOMPARE(answers.UnexpectedMessages, QStringList{});
        const QStringList lines = windows.progress->Lines();
        // contains() on a string list compares whole entries, so any change to the wording or
        // numbers of this log line fails the test.
        QVERIFY2(lines.contains(QStringLiteral("....Block 1: header \"RECOVERED\", 1 of 1 chunks good, speed x1.00, "
                                               "at 0.01 s")),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.last(), QStringLiteral("Process complete"));
        // The expected tape is built from the same block that went into the signal, so the
        // recovered file must match it byte for byte.
        const zoka::test::Bytes tape = zoka::test::TapeOfBlocks({block});
        QCOMPARE(ReadFile(windows.FilePath(QStringLiteral("recovered.tap"))),
                 QByteArray(reinterpret_cast<const char*>(tape.data()), static_cast<qsizetype>(tape.size())));
    }

    void severalTakesAreChosenTogetherForRecovery() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        const zoka::test::Bytes block = zoka::test::HeaderBlock("TWICE");
        zoka::test::SignalBuilder signal;
        signal.Level(128, 441).Block(block, 2000).Level(128, 441);
        const zoka::test::Bytes wave = zoka::test::WaveFile(signal.Samples());
        // Both takes hold identical samples, so each has the same good block to offer.
        for (const QString& name : {QStringLiteral("take1.wav"), QStringLiteral("take2.wav")}) {
            WriteFile(windows.FilePath(name),
                      QByteArray(reinterpret_cast<const char*>(wave.data()), static_cast<qsizetype>(wave.size())));
        }

        DialogAnswers answers({DialogAnswers::Choose({windows.FilePath(QStringLiteral("take1.wav")),
                                                      windows.FilePath(QStringLiteral("take2.wav"))}),
                               DialogAnswers::Choose({windows.FilePath(QStringLiteral("twice.tap"))})});
        windows.deck->mnuRecover->trigger();
        QVERIFY(answers.AllUsed());
        QCOMPARE(answers.UnexpectedMessages, QStringList{});
        const QStringList lines = windows.progress->Lines();
        QVERIFY2(lines.contains(QStringLiteral("....Take 2: 1 block: 1 good, 0 failed")), qPrintable(lines.join('\n')));
        // With equally good copies, the block is taken from the first take.
        QVERIFY2(lines.contains(QStringLiteral("....Block 1: header \"TWICE\", 1 of 1 chunks good, from take 1")),
                 qPrintable(lines.join('\n')));
        QCOMPARE(lines.last(), QStringLiteral("Process complete"));
        // One block, not two: the copies from both takes must end up as a single block on the
        // tape.
        const zoka::test::Bytes tape = zoka::test::TapeOfBlocks({block});
        QCOMPARE(ReadFile(windows.FilePath(QStringLiteral("twice.tap"))),
                 QByteArray(reinterpret_cast<const char*>(tape.data()), static_cast<qsizetype>(tape.size())));
    }

    void cancellingTheConversionDialogsWritesNothing() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        // One Cancel for each operation. Cancelling the first dialog must end the operation,
        // because a second dialog would use up an answer meant for the next menu item.
        DialogAnswers answers({DialogAnswers::Cancel(), DialogAnswers::Cancel(), DialogAnswers::Cancel()});
        windows.deck->mnuBuild->trigger();
        windows.deck->mnuExtract->trigger();
        windows.deck->mnuRecover->trigger();
        QVERIFY(answers.AllUsed());
        // AllEntries includes folders, so even an empty output folder would be noticed.
        QCOMPARE(QDir(windows.Folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file. Without it the meta-object code is missing and the program doesn't link.
ZOKA_DECK_TEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"

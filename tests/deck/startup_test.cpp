// Start-up: what the deck writes at start, the failures that end the start
// with one message, and the hand-over from a second start to the running
// copy.
#include <memory>

#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "deck/qt/platform/single_instance.h"
#include "deck/qt/skin.h"
#include "deck_test_support.h"

using zoka::test::DeckFixture;

namespace {

// A process environment of its own for a started zoka: its settings, data
// and private folder all inside `root`.
QProcessEnvironment IsolatedEnvironment(const QString& root) {
    // Starting from the system's environment keeps what the program needs to run, such as library
    // paths; the entries below replace just those that lead to the user's own folders or display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // The offscreen platform lets the started copy make its windows on a machine without a
    // display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The private folder that zoka uses with that environment.
QString InstanceFolderIn(const QString& root) {
    const QString runtime = root + QStringLiteral("/runtime");
    // Makes both levels at once, and must come before the permissions are set, since those need
    // existing folders.
    QDir().mkpath(runtime + QStringLiteral("/zoka"));
    // Qt expects the runtime folder to be open to its owner alone, so group and others get no
    // access to it.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(runtime + QStringLiteral("/zoka"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runtime + QStringLiteral("/zoka/");
}

// Runs zoka to its end (it must end by itself) and gives its exit code, or
// -1 when it crashed or did not end. This process's event loop runs
// meanwhile, so that it can answer the started copy.
int RunZokaToItsEnd(const QString& root, QString* output = nullptr, const QStringList& arguments = {}) {
    QProcess zoka;
    zoka.setProcessEnvironment(IsolatedEnvironment(root));
    zoka.setWorkingDirectory(root);
    zoka.setProcessChannelMode(QProcess::MergedChannels);
    // The spy is connected before the start, so the end of even a very short run is recorded.
    QSignalSpy finished(&zoka, &QProcess::finished);
    zoka.start(QStringLiteral(ZOKA_BINARY), arguments);
    // The spy's wait runs this process's event loop, which a SingleInstance living in the test
    // needs to answer the child. QProcess::waitForFinished would block that loop. A program that
    // can't be started never emits finished, so that case also ends here with -1, after the full
    // minute.
    if (finished.isEmpty() && !finished.wait(60000)) {
        zoka.kill();
        zoka.waitForFinished();
        return -1;
    }
    // The channels are merged, so this holds standard error too and can explain a failed check.
    if (output != nullptr) *output = QString::fromLocal8Bit(zoka.readAll());
    return zoka.exitStatus() == QProcess::NormalExit ? zoka.exitCode() : -1;
}

}  // namespace

// Some tests create the deck inside this process, others run the real binary in a temporary root.
// In several of the latter the test plays the running copy: it holds a SingleInstance, or just its
// lock file, in the folder that the child will use.
class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStartFolderIsStoredInTheSettings() {
        DeckFixture windows;
        windows.Create();
        // Opens the settings under the same names as the deck, so the values are read from the
        // store and not from the deck's memory.
        const QSettings settings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA"));
        // The stored path has native separators, while the dialogs below keep Qt's form with
        // forward slashes.
        QCOMPARE(settings.value(QStringLiteral("Path")).toString(), QDir::toNativeSeparators(windows.Folder()));
        QVERIFY(!settings.value(QStringLiteral("HomePage")).toString().isEmpty());
        QCOMPARE(windows.deck->dlgOpen.InitialDir, windows.Folder());
        QCOMPARE(windows.deck->dlgSave.InitialDir, windows.Folder());
    }

    void aFailureEndsTheStartWithOneMessage_data() {
        QTest::addColumn<QStringList>("skinFiles");  // name, then "bitmap" or "text"
        QTest::addColumn<QString>("named");
        // A skinned key without a disabled look of its own needs the shared one, so the message
        // names the file that is absent and not PLAY.BMP.
        QTest::newRow("PLAY without DISABLED") << QStringList{"PLAY.BMP", "bitmap"} << "DISABLED.BMP";
        QTest::newRow("DECK not a bitmap") << QStringList{"DECK.BMP", "text"} << "DECK.BMP";
        // DISABLED.BMP is a good picture here, which leaves EJECT.BMP as the one possible cause.
        QTest::newRow("EJECT not a bitmap")
            << QStringList{"EJECT.BMP", "text", "DISABLED.BMP", "bitmap"} << "EJECT.BMP";
        QTest::newRow("DISABLED not a bitmap")
            << QStringList{"STOP.BMP", "bitmap", "DISABLED.BMP", "text"} << "DISABLED.BMP";
        // The good DISABLED.BMP must not step in: a key's own disabled look that is there but
        // can't be read ends the start.
        QTest::newRow("STOP_DISABLED not a bitmap")
            << QStringList{"STOP.BMP", "bitmap", "STOP_DISABLED.BMP", "text", "DISABLED.BMP", "bitmap"}
            << "STOP_DISABLED.BMP";
        // An empty list makes the test body block the settings file instead of writing a skin.
        QTest::newRow("settings not writable") << QStringList{} << "Failed to set data for 'Path'";
    }
    void aFailureEndsTheStartWithOneMessage() {
        QFETCH(QStringList, skinFiles);
        QFETCH(QString, named);
        DeckFixture windows;
        const QDir folder(windows.Folder());
        folder.mkpath(QStringLiteral("Skin"));
        // The list is read in pairs, name then kind; `i + 1 < size` keeps the second index in
        // range and skips the loop for an empty list.
        for (qsizetype i = 0; i + 1 < skinFiles.size(); i += 2) {
            const QString path = folder.filePath(QStringLiteral("Skin/") + skinFiles[i]);
            if (skinFiles[i + 1] == "bitmap") {
                QImage image(20, 33, QImage::Format_RGB32);
                image.fill(Qt::gray);
                QVERIFY(image.save(path, "BMP"));
            } else {
                QFile text(path);
                QVERIFY(text.open(QIODevice::WriteOnly));
                text.write("not a picture\n");
            }
        }
        // A folder where the settings file should be can't be written.
        const QString settingsFile = QSettings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA")).fileName();
        const bool blockSettings = skinFiles.isEmpty();
        if (blockSettings) {
            // The file must go first, because mkpath can't make a folder where a file of that name
            // exists.
            QFile::remove(settingsFile);
            QVERIFY(QDir().mkpath(settingsFile));
        }

        const QString previous = QDir::currentPath();
        // Skins are looked up in the current folder, so it has to be the fixture's folder while
        // the windows are created.
        QDir::setCurrent(windows.Folder());
        QStringList messages;
        const auto created = zoka::CreateDeckWindows([&messages](const QString& text) { messages << text; });
        // The folder and the settings path are restored before the checks: a failing QVERIFY
        // returns at once and would leave both changed for the tests that follow.
        QDir::setCurrent(previous);
        if (blockSettings) QDir().rmdir(settingsFile);

        QVERIFY(!created);
        // One failure gives exactly one message, with no further ones from later steps of the
        // start.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.front().contains(named), qPrintable(messages.front()));
        // The windows made on the way are gone.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QVERIFY(!window->isVisible());
            // Hidden windows count as well, so the three types are looked for by cast and not just
            // by visibility.
            QVERIFY(qobject_cast<zoka::TfrmMain*>(window) == nullptr);
            QVERIFY(qobject_cast<zoka::TfrmProgress*>(window) == nullptr);
            QVERIFY(qobject_cast<zoka::TfrmAbout*>(window) == nullptr);
        }
    }

    void theWindowsAreCreatedInOrder() {
        DeckFixture windows;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(windows.Folder());
        // QFAIL returns from the lambda, not from the test, so the result is still checked after
        // the call.
        const auto created = zoka::CreateDeckWindows([](const QString& text) { QFAIL(qPrintable(text)); });
        QDir::setCurrent(previous);
        QVERIFY(created);
        // The deck reaches the boxes made after it.
        QCOMPARE(created->Main->OutputBox(), created->Progress.get());
        QCOMPARE(created->Main->AboutBox(), created->About.get());
        // The output box sits above the deck as its tool window.
        QCOMPARE(created->Progress->windowHandle()->transientParent(), created->Main->windowHandle());
    }

    void aSecondStartHandsOverAndEndsWithZero() {
        QTemporaryDir root;
        // The first copy lives in this process and uses the folder that the child derives from its
        // environment. It must exist before the child starts, or the child would become the first
        // copy itself.
        zoka::SingleInstance first(InstanceFolderIn(root.path()));
        QVERIFY(first.IsFirstCopy());
        QSignalSpy shown(&first, &zoka::SingleInstance::ShowRequested);

        QString output;
        // The child can finish its hand-over because this call keeps the event loop running for
        // `first`.
        QCOMPARE(RunZokaToItsEnd(root.path(), &output), 0);
        QCOMPARE(shown.count(), 1);
        // The second start made no deck of its own: nothing written.
        QVERIFY2(!QFile::exists(root.path() + QStringLiteral("/config/ZOKA/ZOKA.conf")), qPrintable(output));
    }

    // The file is handed over as a full path, whatever its name holds.
    void aSecondStartHandsItsTapeFileOver_data() {
        QTest::addColumn<QString>("argument");    // arguments apart by "|"
        QTest::addColumn<QString>("handedOver");  // inside the start folder
        QTest::newRow("bare name") << "Game.tap"
                                   << "Game.tap";
        QTest::newRow("spaces and accents")
            << QStringLiteral("tapes/Új világ 2.tap") << QStringLiteral("tapes/Új világ 2.tap");
        // The bar splits this into "--" and "-odd.tap"; after "--" a leading dash no longer marks
        // an option.
        QTest::newRow("a name like an option, after --") << "--|-odd.tap"
                                                         << "-odd.tap";
        // Qt takes "-platform" and its value out of the arguments. If they were still there,
        // "offscreen" would be the first argument without a dash and pass for the tape file.
        QTest::newRow("after Qt's own options") << "-platform|offscreen|Game.tap"
                                                << "Game.tap";
    }
    void aSecondStartHandsItsTapeFileOver() {
        QFETCH(QString, argument);
        QFETCH(QString, handedOver);
        QTemporaryDir root;
        zoka::SingleInstance first(InstanceFolderIn(root.path()));
        QVERIFY(first.IsFirstCopy());
        QSignalSpy opened(&first, &zoka::SingleInstance::OpenRequested);
        QSignalSpy shown(&first, &zoka::SingleInstance::ShowRequested);

        QCOMPARE(RunZokaToItsEnd(root.path(), nullptr, argument.split(QLatin1Char('|'))), 0);
        QCOMPARE(opened.count(), 1);
        // The child's working folder is the root, so a relative name must arrive joined to that
        // root. The running copy may have another current folder and couldn't resolve the bare
        // name.
        QCOMPARE(opened.front().front().toString(), QDir(root.path()).filePath(handedOver));
        // A handed-over file also brings the running deck up, once.
        QCOMPARE(shown.count(), 1);
    }

    void theTapeFileArgumentIsTheFirstThatIsNoOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("tape");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("a name") << QStringList{"game.tap"} << "game.tap";
        // An unknown option is skipped without an error, and of the two names the first counts.
        QTest::newRow("options are passed over") << QStringList{"--unknown", "game.tap", "other.tap"} << "game.tap";
        QTest::newRow("only options") << QStringList{"-x", "--y"} << QString();
        QTest::newRow("after --") << QStringList{"--", "-game.tap"} << "-game.tap";
        QTest::newRow("a full path stays") << QStringList{"/tapes/game.tap"} << "/tapes/game.tap";
        QTest::newRow("an empty argument") << QStringList{""} << QString();
    }
    void theTapeFileArgumentIsTheFirstThatIsNoOption() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, tape);
        // The program's name is put in front, as in the list Qt gives; it must not be taken for
        // the tape file.
        const QString found = zoka::TapeFileArgument(QStringList{QStringLiteral("zoka")} + arguments);
        // An empty name is handled apart, since absoluteFilePath would turn it into the current
        // folder. A full path passes through unchanged.
        QCOMPARE(found, tape.isEmpty() ? QString() : QDir::current().absoluteFilePath(tape));
    }

    void aSecondStartWhileTheFirstIsStartingEndsQuietly() {
        QTemporaryDir root;
        // The first copy holds its lock but does not listen yet.
        QLockFile lock(zoka::SingleInstance::LockFileName(InstanceFolderIn(root.path())));
        // Zero means no waiting. This process then holds the lock, so the child finds a living
        // owner but nobody to talk to.
        QVERIFY(lock.tryLock(0));
        // Zero here means that the child gave up by itself: a child still waiting after a minute
        // would give -1.
        QCOMPARE(RunZokaToItsEnd(root.path()), 0);
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/config/ZOKA/ZOKA.conf")));
    }

    void anInformationOptionIsAnsweredBeforeAnyWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        // The two literals are joined by the compiler, so the expected version follows the one the
        // build defines.
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QStringLiteral("zoka " ZOKA_VERSION);
        QTest::newRow("help") << QStringList{QStringLiteral("--help")}
                              << QStringLiteral("Usage: zoka [--version | --help | TAPE-FILE]");
        QTest::newRow("short help") << QStringList{QStringLiteral("-h")}
                                    << QStringLiteral("Usage: zoka [--version | --help | TAPE-FILE]");
    }

    // With a running copy listening and no display to be had, the answer
    // comes on standard output alone: no hand-over, no window system, no
    // settings.
    void anInformationOptionIsAnsweredBeforeAnyWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        QTemporaryDir root;
        zoka::SingleInstance first(InstanceFolderIn(root.path()));
        QVERIFY(first.IsFirstCopy());
        QSignalSpy shown(&first, &zoka::SingleInstance::ShowRequested);

        QProcessEnvironment environment = IsolatedEnvironment(root.path());
        // The xcb platform can't start without a display and would abort the program. An exit code
        // of 0 therefore shows that the answer came before the window system was needed.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess zoka;
        zoka.setProcessEnvironment(environment);
        zoka.setWorkingDirectory(root.path());
        zoka.start(QStringLiteral(ZOKA_BINARY), arguments);
        // This wait doesn't run the event loop. None is needed, as the child shouldn't contact the
        // first copy.
        QVERIFY(zoka.waitForFinished(60000));
        QCOMPARE(zoka.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zoka.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(zoka.readAllStandardOutput());
        // The channels are kept apart here, so standard output can be checked for a complete last
        // line and standard error for being empty.
        QVERIFY2(out.endsWith(QLatin1Char('\n')), qPrintable(out));
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
        QCOMPARE(QString::fromLocal8Bit(zoka.readAllStandardError()), QString());
        // Anything the child had sent would still be queued, so the events are handled before zero
        // signals is taken as proof.
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 0);
        QVERIFY(!QFile::exists(root.path() + QStringLiteral("/config/ZOKA/ZOKA.conf")));
    }

    void aCopyThatCrashedLeavesNothingInTheWay() {
        QTemporaryDir root;
        const QString folder = InstanceFolderIn(root.path());
        QProcess crashed;
        crashed.setProcessEnvironment(IsolatedEnvironment(root.path()));
        crashed.setWorkingDirectory(root.path());
        crashed.start(QStringLiteral(ZOKA_BINARY), {});
        // The server's file appears once the copy listens, and by then it holds its lock as well.
        // Killing it earlier might leave nothing behind to test.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(zoka::SingleInstance::ServerName(folder)), 60000);
        // A killed process can't clean up, unlike one that is asked to end, so its files stay in
        // the folder.
        crashed.kill();
        QVERIFY(crashed.waitForFinished(60000));
        QVERIFY(QFile::exists(zoka::SingleInstance::LockFileName(folder)));

        // The killed process may take a moment to leave the process table on a
        // busy machine; until then its lock still looks held.
        std::unique_ptr<zoka::SingleInstance> next;
        QTRY_VERIFY_WITH_TIMEOUT((next = std::make_unique<zoka::SingleInstance>(folder))->IsFirstCopy(), 10000);
        // The spy is attached after the loop, because each try puts a new object into `next`.
        QSignalSpy shown(next.get(), &zoka::SingleInstance::ShowRequested);
        // Being the first copy isn't enough: a further start must reach the new one, which shows
        // that it listens despite the files left by the killed copy.
        QCOMPARE(RunZokaToItsEnd(root.path()), 0);
        QCOMPARE(shown.count(), 1);
    }
};

ZOKA_DECK_TEST_MAIN(StartupTest)
#include "startup_test.moc"

// Helpers for the deck's widget tests: an isolated user environment, a
// deck with its three windows in a fresh current folder, and answers for
// the modal dialogs that the deck opens.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "deck/qt/frm_about.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/startup.h"

namespace zoka::test {

// Runs `TestClass` with settings, data folders and the runtime folder of
// its own, all removed at the end, in an application object of type
// `Application`.
template <class TestClass, class Application = QApplication>
int RunDeckTest(int argc, char** argv) {
    QTemporaryDir user;
    if (!user.isValid()) return 1;
    const QString runtime = user.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(user.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);
    Application application(argc, argv);
    ConfigureApplication(application);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

#define ZOKA_DECK_TEST_MAIN(TestClass) \
    int main(int argc, char** argv) { return zoka::test::RunDeckTest<TestClass>(argc, argv); }

// A deck whose five actions are counted instead of run.
class WatchedDeck : public TfrmMain {
public:
    std::vector<int> Actions;  // the button ids, in the order run

protected:
    void DoRecord() override { Actions.push_back(1); }
    void DoPlay() override { Actions.push_back(2); }
    void DoStop() override { Actions.push_back(3); }
    void DoPause() override { Actions.push_back(4); }
    void DoEject() override { Actions.push_back(5); }
};

// The three windows, created in the program's order inside a fresh current
// folder that is left again at the end.
class DeckFixture {
public:
    DeckFixture() : previous_(QDir::currentPath()) {}
    ~DeckFixture() {
        about.reset();
        progress.reset();
        deck.reset();
        QDir::setCurrent(previous_);
    }

    // The folder that is current while the deck exists.
    QString Folder() const { return folder_.path(); }
    QString FilePath(const QString& name) const { return folder_.filePath(name); }

    // Creates the windows; call after putting a skin into Folder().
    void Create() {
        QDir::setCurrent(folder_.path());
        deck = std::make_unique<WatchedDeck>();
        progress = std::make_unique<TfrmProgress>(*deck);
        about = std::make_unique<TfrmAbout>(*deck);
        deck->SetOutputBox(progress.get());
        deck->SetAboutBox(about.get());
    }

    // Creates the windows and shows the deck as the active window.
    bool CreateShown() {
        Create();
        deck->show();
        deck->activateWindow();
        return QTest::qWaitForWindowActive(deck.get());
    }

    std::unique_ptr<WatchedDeck> deck;
    std::unique_ptr<TfrmProgress> progress;
    std::unique_ptr<TfrmAbout> about;

private:
    QString previous_;
    QTemporaryDir folder_;
};

// Answers the modal file dialogs that open from now on, one answer each,
// in order. An answer gets the dialog and accepts or rejects it. A message
// box is noted and closed, unless `closeMessageBoxes` is false, so that a
// test fails instead of waiting for ever. Keep one alive at a time.
class DialogAnswers {
public:
    using Answer = std::function<void(QFileDialog&)>;

    explicit DialogAnswers(std::deque<Answer> answers, bool closeMessageBoxes = true)
        : answers_(std::move(answers)), closeMessageBoxes_(closeMessageBoxes) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }

    bool AllUsed() const { return answers_.empty(); }
    QStringList UnexpectedMessages;

    // Chooses `names` (file names inside the dialog's folder, or full paths).
    static Answer Choose(QStringList names) {
        return [names](QFileDialog& dialog) {
            // Typed into the name field, as a user would.
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (names.size() == 1) {
                edit->setText(names.front());
            } else {
                QStringList quoted;
                for (const QString& name : names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
                edit->setText(quoted.join(QLatin1Char(' ')));
            }
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        };
    }
    static Answer Cancel() {
        return [](QFileDialog& dialog) { dialog.reject(); };
    }

private:
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && closeMessageBoxes_) {
            UnexpectedMessages << box->text();
            box->done(QMessageBox::Cancel);
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == last_) return;
        last_ = dialog;
        if (answers_.empty()) {
            UnexpectedMessages << QStringLiteral("a dialog: ") + dialog->windowTitle();
            dialog->reject();
            return;
        }
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(*dialog);
    }

    std::deque<Answer> answers_;
    bool closeMessageBoxes_;
    QPointer<QFileDialog> last_;
    QTimer timer_;
};

}  // namespace zoka::test

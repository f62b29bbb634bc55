// The real deck window and output box with a scripted sound device, in a
// user environment of their own, and answers for the dialogs and message
// boxes the deck opens.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "deck/deck_test_support.h"
#include "deck/qt/ep_button.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/startup.h"
#include "transport/scripted_device.h"

namespace zoka::test {

// Runs `TestClass` in the program's own application object, whose message
// loop shows an error that escapes a handler in a message box, with
// settings, data and runtime folders of its own.
template <class TestClass>
int RunTransportTest(int argc, char** argv) {
    return RunDeckTest<TestClass, ZokaApplication>(argc, argv);
}

// The five keys as a row of '1' (on) and '0' (off), RECORD first; '?' for a
// key whose menu item disagrees with it.
inline QString Keys(const TfrmMain& deck) {
    QString row;
    for (const TEpButton* key : deck.Buttons()) {
        const bool on = key->isEnabled();
        row += on != key->mnuItem->isEnabled() ? QLatin1Char('?') : on ? QLatin1Char('1') : QLatin1Char('0');
    }
    return row;
}

// The deck's states, as key rows.
inline const QString kEmpty = QStringLiteral("11000");
inline const QString kTapeLoaded = QStringLiteral("01001");
inline const QString kRunning = QStringLiteral("00110");
inline const QString kRecorded = QStringLiteral("10001");

// Answers each file dialog with the next of `Files` (an empty name cancels)
// and closes each message box, keeping its title and text. A file dialog
// with no answer left is cancelled and counted.
class ModalAnswers {
public:
    std::deque<QString> Files;
    int UnexpectedDialogs = 0;
    int FileDialogs = 0;
    QStringList MessageTitles;
    QStringList MessageTexts;

    ModalAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box == lastBox_) return;
            lastBox_ = box;
            MessageTitles << box->windowTitle();
            MessageTexts << box->text();
            box->accept();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return;
        if (dialog != lastDialog_) {
            lastDialog_ = dialog;
            ++FileDialogs;
            if (Files.empty()) {
                ++UnexpectedDialogs;
                answer_.clear();
            } else {
                answer_ = Files.front();
                Files.pop_front();
            }
        }
        // Until it closes: a file dialog may turn an answer down while it is
        // still reading its folder.
        if (answer_.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name field, as a user would: selectFile() leaves
            // the field alone once it has the focus, and the dialog would
            // then turn every answer down.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                edit->setText(answer_);
            } else {
                dialog->selectFile(answer_);
            }
            // QFileDialog makes accept() protected; QDialog's is public.
            static_cast<QDialog*>(dialog)->accept();
        }
    }

    QString answer_;
    QPointer<QFileDialog> lastDialog_;
    QPointer<QMessageBox> lastBox_;
    QTimer timer_;
};

// The deck and its output box in a fresh current folder, with a scripted
// sound device; the temporary files are removed before and after.
class TransportDeck {
public:
    TransportDeck() : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder_.path());
        deck = std::make_unique<TfrmMain>();
        progress = std::make_unique<TfrmProgress>(*deck);
        deck->SetOutputBox(progress.get());
        device = new ScriptedDevice;
        deck->SetSoundDevice(device);
        RemoveTemporaryFiles();
    }
    ~TransportDeck() {
        RemoveTemporaryFiles();
        progress.reset();
        deck.reset();
        QDir::setCurrent(previous_);
    }
    TransportDeck(const TransportDeck&) = delete;
    TransportDeck& operator=(const TransportDeck&) = delete;

    std::filesystem::path File(const char* name) const {
        return std::filesystem::path(folder_.filePath(QString::fromUtf8(name)).toStdString());
    }
    std::filesystem::path TempWave() const { return deck->TempDir() + "~zokamp.wav"; }

    QStringList Log() const { return progress->Lines(); }

    // Presses a key the way its menu item or shortcut does: nothing happens
    // while it is off.
    void Press(TEpButton* key) { key->mnuItem->trigger(); }
    // Presses a key through the event queue, so that an error raised by the
    // action reaches the application's error display.
    void PressQueued(TEpButton* key) {
        QMetaObject::invokeMethod(key->mnuItem, &QAction::trigger, Qt::QueuedConnection);
        Settle();
    }

    // Lets the device's waiting reports, and what they cause, run.
    static void Settle() {
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
    }

    std::unique_ptr<TfrmMain> deck;
    std::unique_ptr<TfrmProgress> progress;
    ScriptedDevice* device;  // owned by the deck

private:
    void RemoveTemporaryFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(deck->TempDir() + "~zokamp.wav", ignored);
        std::filesystem::remove_all(deck->TempDir() + "~zokamp.tap", ignored);
    }

    QString previous_;
    QTemporaryDir folder_;
};

}  // namespace zoka::test

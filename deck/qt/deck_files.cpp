// Tape files and recordings that reach the deck from outside its dialogs:
// the command line, a second start, a drop on the deck.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include "deck/qt/dropped_file.h"
#include "deck/qt/frm_main.h"
#include "operations/tape_reading.h"

namespace zoka {

namespace {

// Keeps an operation's lines until the deck knows whether to show them.
class HeldLines : public Reporter {
public:
    std::vector<std::string> Lines;

    void Line(const std::string& text) override { Lines.push_back(text); }
    void Message(const std::string&, const std::string&) override {}
};

// How often a waiting file looks whether the dialog has closed.
constexpr int kDialogWatchMilliseconds = 100;

}  // namespace

void TfrmMain::WhenNoDialogIsOpen(std::function<void()> work) {
    waitingForDialog_.push_back(std::move(work));
    if (waitingForDialog_.size() == 1) TakeWaitingFiles();
}

void TfrmMain::TakeWaitingFiles() {
    // A file that comes while a dialog is open (the Save As after a
    // recording, for one) waits until it closes: the deck must not change
    // under the dialog. The work may itself open a dialog.
    while (!waitingForDialog_.empty()) {
        if (QApplication::activeModalWidget() != nullptr) {
            QTimer::singleShot(kDialogWatchMilliseconds, this, &TfrmMain::TakeWaitingFiles);
            return;
        }
        const std::function<void()> work = std::move(waitingForDialog_.front());
        waitingForDialog_.pop_front();
        work();
    }
}

void TfrmMain::OpenTapeFile(const QString& path) {
    WhenNoDialogIsOpen([this, path] { LoadTapeFile(path); });
}

void TfrmMain::LoadTapeFile(const QString& path) {
    const std::string file = QFile::encodeName(path).toStdString();
    if (!transport_.Busy()) {
        // The lines PLAY's build would give for a file it can't read, at once.
        HeldLines reading;
        if (!ReadTape(file, reading)) {
            EmptyLog();
            for (const std::string& line : reading.Lines) ReportLine(line);
            return;
        }
    }
    if (!transport_.Insert(file)) return;
    // As the open dialog leaves it after a choice.
    dlgOpen.FileName = file;
    QDir::setCurrent(QFileInfo(path).absolutePath());
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data != nullptr && KindOfDroppedFile(DroppedLocalFile(*data)) != DroppedFileKind::Other) {
        event->acceptProposedAction();
    }
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    const QString path = data != nullptr ? DroppedLocalFile(*data) : QString();
    const DroppedFileKind kind = KindOfDroppedFile(path);
    if (kind == DroppedFileKind::Other) return;
    event->acceptProposedAction();
    // The drop is answered first: the work may open a dialog, and the
    // program the file came from waits for the answer.
    QMetaObject::invokeMethod(
        this,
        [this, path, kind] {
            WhenNoDialogIsOpen([this, path, kind] {
                if (kind == DroppedFileKind::Tape) {
                    LoadTapeFile(path);
                } else {
                    RecoverRecordingFile(path);
                }
            });
        },
        Qt::QueuedConnection);
}

}  // namespace zoka

// The deck's tape work: building a tape's audio, preparing and decoding a
// recording, the three conversions of the menu, and the files that reach
// the deck from outside its dialogs. The operations report into the output
// box; the deck chooses the files.
#include <filesystem>

#include "deck/core/deck_arguments.h"
#include "deck/win32/deck_window.h"
#include "deck/win32/file_dialogs.h"
#include "deck/win32/wide_text.h"
#include "deck/win32/window_reporter.h"
#include "format/native_file.h"
#include "format/tape_format.h"
#include "operations/building.h"
#include "operations/deck_recording.h"
#include "operations/extraction.h"
#include "operations/playback.h"
#include "operations/recovery.h"
#include "operations/tape_reading.h"
#include "operations/temp_folder.h"
#include "operations/temp_result.h"
#include "operations/timeline_layout.h"

namespace zoka {

namespace {

constexpr char kTitle[] = "ZOKA " ZOKA_VERSION;

// Keeps an operation's lines until the deck knows whether to show them.
class HeldLines : public Reporter {
public:
    std::vector<std::string> Lines;

    void Line(const std::string& text) override { Lines.push_back(text); }
    void Message(const std::string&, const std::string&) override {}
};

}  // namespace

WindowReporter DeckWindow::Reports() {
    return WindowReporter([this](const std::string& text) { ReportLine(text); },
                          [this](const std::string& text, const std::string& caption) { ShowMessage(text, caption); },
                          [this] { ProcessMessages(); });
}

void DeckWindow::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the loop that ends the program.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (Translate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

HWND DeckWindow::DialogOwner() const { return IsWindowEnabled(window_) ? window_ : nullptr; }

void DeckWindow::ShowMessage(const std::string& text, const std::string& caption) {
    ++dialogs_;
    MessageBoxW(DialogOwner(), Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
    --dialogs_;
}

std::optional<std::filesystem::path> DeckWindow::ChooseSaveName(const std::string& suggested) {
    // The deck is drawn without the menu's trace behind the dialog.
    UpdateWindow(window_);
    ++dialogs_;
    const std::optional<std::string> name = ChooseFileToSave(DialogOwner(), suggested);
    --dialogs_;
    if (!name) return std::nullopt;
    return PathFromUtf8(*name);
}

// The transport controller knows a build is under way (keys pressed during
// it are its business) and takes a deferred EJECT after it.
bool DeckWindow::BuildAudio() {
    const TapeSpeed speed = speed_;
    EmptyLog();
    // Known before the file is made, so a Close during the build removes it.
    tempWaveFile_ = Utf8FromPath(TempFilePath(PathFromUtf8(tempDir_), kTempWaveName));
    WindowReporter reporter = Reports();
    PlaybackRequest request{PathFromUtf8(inputFile_), speed, PathFromUtf8(tempDir_)};
    playedFrom_.reset();
    if (playStart_ > 0) request.From = std::to_string(playStart_);
    const Outcome outcome = BuildPlayback(request, reporter);
    // A tape whose table is damaged still plays the blocks that could be
    // built; the output box has said which were left out.
    if (outcome.Produced.empty()) return false;
    if (playStart_ > 0) {
        // The tape as it was built; one that can't be read again is
        // followed as PLAY follows it, from the audio alone.
        if (const std::optional<TapeContents> contents = ReadTapeContents(PathFromUtf8(inputFile_))) {
            playedFrom_ = PlayedFromFile(*contents, speed, playStart_);
        }
    }
    device_->SetFileName(Utf8FromPath(outcome.Produced));
    // A speed chosen during the build is for the next PLAY.
    if (speed_ == speed) rebuildAudio_ = false;
    return true;
}

bool DeckWindow::CreateRecordingFile() {
    EmptyLog();
    WindowReporter reporter = Reports();
    const Outcome outcome = zoka::CreateRecordingFile(PathFromUtf8(tempDir_), reporter);
    if (!outcome.TempFile.empty()) tempWaveFile_ = Utf8FromPath(outcome.TempFile);
    if (!outcome.Complete()) return false;
    device_->SetFileName(Utf8FromPath(outcome.Produced));
    return true;
}

void DeckWindow::DecodeRecording() {
    WindowReporter reporter = Reports();
    const DeckRecording recording = DecodeDeckRecording(
        {PathFromUtf8(tempWaveFile_), PathFromUtf8(tempDir_), [this] { return ChooseSaveName("Untitled.tap"); }},
        reporter);
    // A recording that fell back to recovery.
    if (recording.Timeline) ShowRecoveryPicture(*recording.Timeline, "The deck's recording");
}

void DeckWindow::ExtractTape() {
    ++dialogs_;
    const std::vector<std::string> files = ChooseFilesToOpen(DialogOwner(), {1, false});
    --dialogs_;
    if (files.empty()) return;
    EmptyLog();
    WindowReporter reporter = Reports();
    zoka::ExtractTape({PathFromUtf8(files.front()), std::nullopt}, reporter);
}

void DeckWindow::BuildTape() {
    ++dialogs_;
    const std::vector<std::string> files = ChooseFilesToOpen(DialogOwner(), {2, true});
    --dialogs_;
    if (files.empty()) return;
    EmptyLog();
    tempDir_ = PrivateTempFolder();
    BuildRequest request;
    for (const std::string& file : files) request.Files.push_back(PathFromUtf8(file));
    request.TempFolder = PathFromUtf8(tempDir_);
    request.ChooseName = [this] { return ChooseSaveName("Untitled.tap"); };
    WindowReporter reporter = Reports();
    zoka::BuildTape(request, reporter);
}

void DeckWindow::RecoverRecordings(const std::vector<std::filesystem::path>& paths) {
    EmptyLog();
    WindowReporter reporter = Reports();
    const Recovery recovery =
        RecoverRecording({paths, PathFromUtf8(tempDir_), [this] { return ChooseSaveName("Untitled.tap"); }}, reporter);
    if (recovery.Result != Recovery::Verdict::Unreadable && !paths.empty()) {
        ShowRecoveryPicture(recovery.Timeline,
                            TapeLabel(Utf8FromPath(paths.front())) + ": " + recovery.Layout.Description());
    }
}

void DeckWindow::ShowRecoveryPicture(const RecoveryTimeline& timeline, const std::string& title) {
    if (!recoveryPicture_) recoveryPicture_ = std::make_unique<RecoveryPictureWindow>(window_);
    recoveryPicture_->ShowPicture(LayOutTimeline(timeline, title), title, PathFromUtf8(tempDir_));
}

void DeckWindow::WhenNoDialogIsOpen(std::function<void()> work) {
    waiting_.push_back(std::move(work));
    if (waiting_.size() == 1) PostMessageW(window_, kWaitingWorkMessage, 0, 0);
}

void DeckWindow::TakeWaitingWork() {
    // A file that comes while a dialog is open (the Save As after a
    // recording, for one) waits until it closes: the deck must not change
    // under the dialog. The work may itself open a dialog.
    while (!waiting_.empty()) {
        if (dialogs_ > 0 || !IsWindowEnabled(window_)) {
            SetTimer(window_, kDialogWatchTimer, kDialogWatchMilliseconds, nullptr);
            return;
        }
        const std::function<void()> work = std::move(waiting_.front());
        waiting_.pop_front();
        work();
    }
}

void DeckWindow::OpenFile(const std::filesystem::path& path) {
    const DroppedFileKind kind = KindOfDroppedFile(path);
    WhenNoDialogIsOpen([this, path, kind] {
        if (kind == DroppedFileKind::Recording) {
            RecoverRecordings({path});
        } else {
            LoadTapeFile(path);
        }
    });
}

void DeckWindow::LoadTapeFile(const std::filesystem::path& path) {
    if (!transport_->Busy()) {
        // The lines PLAY's build would give for a file it can't read, at once.
        HeldLines reading;
        if (!ReadTape(path, reading)) {
            EmptyLog();
            for (const std::string& line : reading.Lines) ReportLine(VisibleText(line));
            return;
        }
    }
    if (!transport_->Insert(Utf8FromPath(path))) return;
    // As the open dialog leaves it after a choice.
    SetCurrentDirectoryW(path.parent_path().c_str());
}

}  // namespace zoka

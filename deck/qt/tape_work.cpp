// The deck's tape work: building a tape's audio, preparing and decoding a
// recording, and the three conversions of the menu. The operations report
// into the output box; the deck chooses the files.

#include <QElapsedTimer>
#include <QFile>

#include "deck/qt/frm_main.h"
#include "deck/qt/recovery_picture.h"
#include "format/native_file.h"
#include "format/tape_format.h"
#include "operations/building.h"
#include "operations/deck_recording.h"
#include "operations/extraction.h"
#include "operations/playback.h"
#include "operations/recovery.h"
#include "operations/temp_result.h"
#include "operations/timeline_svg.h"

namespace zoka {

namespace {

// The output box and message boxes as an operation's reporter. Progress
// lets the window handle its events, so keys and device reports are taken
// during a long build: after each report line, and every few milliseconds
// between. A round of events costs far more than a byte of signal, and one
// for every byte kept a full tape waiting half a second before it played.
class DeckReporter : public Reporter {
public:
    explicit DeckReporter(TfrmMain& deck) : deck_(deck) { sinceEvents_.start(); }

    // Names stored on a tape reach these lines: control characters are shown, never obeyed.
    void Line(const std::string& text) override {
        deck_.ReportLine(VisibleText(text));
        lineWaiting_ = true;
    }
    void Message(const std::string& text, const std::string& caption) override {
        deck_.ShowMessage(VisibleText(text), VisibleText(caption));
    }
    void Progress(std::int64_t, std::int64_t) override {
        if (!lineWaiting_ && sinceEvents_.elapsed() < kEventRoundMilliseconds) return;
        lineWaiting_ = false;
        deck_.ProcessEvents();
        sinceEvents_.restart();
    }

private:
    // Keys and the pointer still answer at once to a person.
    static constexpr qint64 kEventRoundMilliseconds = 15;

    TfrmMain& deck_;
    QElapsedTimer sinceEvents_;
    bool lineWaiting_ = false;
};

// The save dialog as an operation asks for a name: the deck is repainted
// first, so it does not show the menu's trace behind the dialog.
ChooseSaveName SaveDialogChooser(TfrmMain& deck) {
    return [&deck]() -> std::optional<std::filesystem::path> {
        deck.RepaintDeck();
        FileDialog& dialog = deck.SaveDialog();
        if (!dialog.Execute()) return std::nullopt;
        return std::filesystem::path(dialog.FileName);
    };
}

}  // namespace

// The transport controller knows a build is under way (keys pressed during
// it are its business) and takes a deferred EJECT after it.
bool TfrmMain::BuildAudio() {
    const TapeSpeed speed = Speed();
    EmptyLog();
    // Known before the file is made, so a Close during the build removes it.
    TempWaveFile = TempFilePath(TempDir(), kTempWaveName).string();
    DeckReporter reporter(*this);
    PlaybackRequest request{InputFile, speed, TempDir()};
    playedFrom_.reset();
    if (playStart_ > 0) request.From = std::to_string(playStart_);
    const Outcome outcome = BuildPlayback(request, reporter);
    // A tape whose table is damaged still plays the blocks that could be
    // built; the output box has said which were left out.
    if (outcome.Produced.empty()) return false;
    if (playStart_ > 0) {
        // The tape as it was built; one that can't be read again is
        // followed as PLAY follows it, from the audio alone.
        if (const std::optional<TapeContents> contents = ReadTapeContents(PathFromUtf8(InputFile))) {
            playedFrom_ = PlayedFromFile(*contents, speed, playStart_);
        }
    }
    SetPlayerFileName(outcome.Produced.string());
    // A speed chosen during the build is for the next PLAY.
    if (Speed() == speed) RebuildAudio = false;
    return true;
}

bool TfrmMain::CreateRecordingFile() {
    EmptyLog();
    DeckReporter reporter(*this);
    const Outcome outcome = zoka::CreateRecordingFile(TempDir(), reporter);
    if (!outcome.TempFile.empty()) TempWaveFile = outcome.TempFile.string();
    if (!outcome.Complete()) return false;
    SetPlayerFileName(outcome.Produced.string());
    return true;
}

void TfrmMain::DecodeRecording() {
    DeckReporter reporter(*this);
    const DeckRecording recording = DecodeDeckRecording({TempWaveFile, TempDir(), SaveDialogChooser(*this)}, reporter);
    if (recording.Timeline) ShowRecoveryPicture(*recording.Timeline, "The deck's recording");
}

void TfrmMain::mnuExtractClick() {
    if (!dlgOpen.Execute()) return;
    EmptyLog();
    DeckReporter reporter(*this);
    ExtractTape({dlgOpen.FileName, std::nullopt}, reporter);
}

void TfrmMain::mnuBuildClick() {
    dlgOpen.AllowMultiSelect = true;
    dlgOpen.FilterIndex = 2;
    dlgOpen.FileName = "*.*";
    const bool chosen = dlgOpen.Execute();
    const std::vector<std::string> files = chosen ? dlgOpen.Files : std::vector<std::string>{};
    dlgOpen.AllowMultiSelect = false;
    dlgOpen.FilterIndex = 1;
    dlgOpen.FileName = "*.tap";
    if (!chosen) return;

    EmptyLog();
    ComputeTempDir();
    BuildRequest request;
    request.Files.assign(files.begin(), files.end());
    request.TempFolder = TempDir();
    request.ChooseName = [this, choose = SaveDialogChooser(*this)] {
        dlgSave.FileName = "Untitled.tap";
        return choose();
    };
    DeckReporter reporter(*this);
    BuildTape(request, reporter);
}

void TfrmMain::mnuRecoverClick() {
    // Several takes of one tape may be chosen together.
    dlgOpen.AllowMultiSelect = true;
    dlgOpen.FilterIndex = 2;
    const bool chosen = dlgOpen.Execute();
    const std::vector<std::string> takes = chosen ? dlgOpen.Files : std::vector<std::string>{};
    dlgOpen.AllowMultiSelect = false;
    dlgOpen.FilterIndex = 1;
    if (!chosen) return;
    std::vector<std::filesystem::path> paths;
    for (const std::string& take : takes) paths.push_back(PathFromUtf8(take));
    RecoverRecordings(paths);
}

void TfrmMain::RecoverRecordingFile(const QString& path) {
    RecoverRecordings({std::filesystem::path(QFile::encodeName(path).toStdString())});
}

void TfrmMain::RecoverRecordings(const std::vector<std::filesystem::path>& paths) {
    EmptyLog();
    DeckReporter reporter(*this);
    const Recovery recovery = RecoverRecording({paths, TempDir(), SaveDialogChooser(*this)}, reporter);
    if (recovery.Result != Recovery::Verdict::Unreadable && !paths.empty()) {
        ShowRecoveryPicture(recovery.Timeline,
                            TapeLabel(Utf8FromPath(paths.front())) + ": " + recovery.Layout.Description());
    }
}

RecoveryPicture* TfrmMain::RecoveryPictureWindow() const { return recoveryPicture_; }

void TfrmMain::ShowRecoveryPicture(const RecoveryTimeline& timeline, const std::string& title) {
    if (!recoveryPicture_) recoveryPicture_ = new RecoveryPicture(this, TempDir());
    const std::string svg = TimelineSvg(timeline, title);
    recoveryPicture_->ShowPicture(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())),
                                  QStringLiteral("ZOKA - ") + QString::fromStdString(title));
}

}  // namespace zoka

// The deck's tape work: building a tape's audio, preparing and decoding a
// recording, and the three conversions of the menu. The operations report
// into the output box; the deck chooses the files.

#include "deck/frm_main.h"
#include "operations/building.h"
#include "operations/decoding.h"
#include "operations/extraction.h"
#include "operations/playback.h"
#include "operations/recovery.h"
#include "operations/temp_result.h"

namespace zoka {

namespace {

// The output box and message boxes as an operation's reporter. Progress
// lets the window handle its events, so keys and device reports are taken
// during a long build.
class DeckReporter : public Reporter {
public:
    explicit DeckReporter(TfrmMain& deck) : deck_(deck) {}

    void Line(const std::string& text) override { deck_.ReportLine(text); }
    void Message(const std::string& text, const std::string& caption) override { deck_.ShowMessage(text, caption); }
    void Progress(std::int64_t, std::int64_t) override { deck_.ProcessEvents(); }

private:
    TfrmMain& deck_;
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
    const Outcome outcome = BuildPlayback({InputFile, speed, TempDir()}, reporter);
    if (!outcome.Complete()) return false;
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
    zoka::DecodeRecording({TempWaveFile, TempDir(), SaveDialogChooser(*this)}, reporter);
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
    EmptyLog();
    DeckReporter reporter(*this);
    RecoverRecording({{takes.begin(), takes.end()}, TempDir(), SaveDialogChooser(*this)}, reporter);
}

}  // namespace zoka

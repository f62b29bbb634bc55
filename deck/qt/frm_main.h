// The deck window: a borderless cassette deck with five transport keys, the
// tape label and the popup menu through which every command is reached. It
// holds the state that the whole program shares and runs the tape
// operations, showing their reports in the output box.
#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "deck/core/live_reader.h"
#include "deck/core/play_from.h"
#include "deck/core/tape_meter.h"
#include "deck/core/transport_controller.h"
#include "deck/qt/deck_dialog.h"
#include "deck/qt/wave_device.h"
#include "signal/encoder.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace zoka {

class DeckDisplay;
class HelpWindow;
class HelpTopicsDialog;
class RecoveryPicture;
struct RecoveryTimeline;
class TEpButton;
class TfrmAbout;
class TfrmProgress;

class TfrmMain : public QWidget, private TransportWindow {
    Q_OBJECT

public:
    // Sets the deck up from the current folder: settings, tape file type,
    // skin, keys, temporary folder. A skin picture that can't be loaded or
    // a setting that can't be written raises PlatformError.
    TfrmMain();
    ~TfrmMain() override;

    // --- Shared state
    std::string InputFile;      // the tape file chosen for playback
    std::string TempWaveFile;   // the temporary audio file, once created
    bool RebuildAudio = true;   // the loaded tape's audio must be built again
    bool OutputHidden = false;  // "Hide output box"
    int GrabX = 0;              // where the left button went down on the deck
    int GrabY = 0;
    bool Dragging = false;
    QString HelpFile;  // current folder + "/ZOKA.hlp"

    // --- Components
    QLabel* imgDeck;
    // The counter, the level meter and the reels over the picture.
    DeckDisplay* Display = nullptr;
    QLabel* txtInput;
    // The sound device, owned by the deck.
    WaveDevice* plyWave = nullptr;
    DeckFileDialog dlgOpen;
    DeckFileDialog dlgSave;
    QMenu* mnuPopup;
    QMenu* mnuCommands;
    // One item for each file of the loaded tape, made as the menu opens.
    QMenu* mnuPlayFrom;
    QMenu* mnuConversion;
    QAction* mnuExtract;
    QAction* mnuBuild;
    QAction* mnuRecover;
    QMenu* mnuSettings;
    QMenu* mnuSpeed;
    QAction* mnuHalf;
    QAction* mnuNormal;
    QAction* mnuMax;
    QMenu* mnuSize;
    QAction* mnuSize1;
    QAction* mnuSize2;
    QAction* mnuSize3;
    QAction* mnuHide;
    QMenu* mnuOutput;
    QMenu* mnuInput;
    QMenu* mnuHelp;
    QAction* mnuWelcome;
    QAction* mnuContents;
    QAction* mnuWeb;
    QAction* mnuAbout;
    QAction* mnuMinimize;
    QAction* mnuClose;

    TEpButton* btnRecord;
    TEpButton* btnPlay;
    TEpButton* btnStop;
    TEpButton* btnPause;
    TEpButton* btnEject;
    std::array<TEpButton*, 5> Buttons() const { return {btnRecord, btnPlay, btnStop, btnPause, btnEject}; }

    // --- Size (deck_scaling.cpp)
    // 1, 2 or 3: the screen pixels each pixel of the deck takes.
    int DeckScale() const { return scale_; }
    // Draws the deck, its keys, pictures and label `scale` times their size,
    // pixel for pixel; the output box moves along. Its controls are placed
    // at the deck's own size (125 x 233): each is noted the first time.
    void ApplyDeckScale(int scale);
    // The "Size" items: the scale, kept for the next start.
    void mnuSizeClick(int scale);

    // --- Keys
    void EnableButton(TEpButton* button);
    void DisableButton(TEpButton* button);
    void RunAction(TEpButton* button);

    // --- Transport
    // Makes `device` the deck's sound device, owned by the deck: the run
    // state back to idle, reports on. Tests put a scripted device in.
    void SetSoundDevice(WaveDevice* device);
    // What the keys do, decided away from the widgets.
    const TransportController& Transport() const { return transport_; }
    // "Play from": plays the loaded tape from its file `file` (1 for the
    // first); nothing while no tape is loaded or a run is under way.
    void PlayFromFile(int file) { transport_.PlayFrom(file); }
    // Fills "Play from" with the loaded tape's files at the chosen speed,
    // or leaves it empty and off; done each time the menu opens.
    void FillPlayFromMenu();

    // --- Window
    // The output box and the About box, made after the deck by its owner;
    // the deck goes on without them once they are gone.
    void SetOutputBox(TfrmProgress* box);
    void SetAboutBox(TfrmAbout* box);
    TfrmProgress* OutputBox() const;
    TfrmAbout* AboutBox() const;
    void ShowAboutBox();
    // A second start asks the running copy to show itself.
    void BringToFront();
    // A tape file from outside the deck (its command line, a second start, a
    // drop), loaded as if chosen in PLAY's open dialog. One that can't be
    // read is reported as PLAY reports it, and nothing is loaded; while a
    // run is under way the output box says so and the run goes on
    // (deck_files.cpp).
    // Loads a tape file handed over from outside; while a dialog is open,
    // once it has closed.
    void OpenTapeFile(const QString& path);
    // "Recover a recording..." on `path`, without the open dialog.
    void RecoverRecordingFile(const QString& path);
    // Runs the recovery on one or more takes of one tape.
    void RecoverRecordings(const std::vector<std::filesystem::path>& paths);
    // The picture of a recovery, in its window (made on first use).
    void ShowRecoveryPicture(const RecoveryTimeline& timeline, const std::string& title);
    RecoveryPicture* RecoveryPictureWindow() const;
    // Ends the process with `code`; "Close" calls it after deleting the
    // temporary audio file. Replaceable so that tests can watch it.
    std::function<void(int)> EndProcess;

    // --- Output box, shared state, dialogs
    void ReportLine(const std::string& text);
    void ReportError(unsigned code);
    void EmptyLog();
    std::string TempDir() const { return tempDir_; }  // ends with a separator; empty when there is none
    void ComputeTempDir();
    void SetTempWaveFile(const std::string& path) { TempWaveFile = path; }
    TapeSpeed Speed() const;
    void SetPlayerFileName(const std::string& path);
    FileDialog& SaveDialog() { return dlgSave; }
    void ShowMessage(const std::string& text, const std::string& caption);
    void ProcessEvents();
    void RepaintDeck() { repaint(); }

    // The window that owns dialogs and message boxes: the deck, unless it
    // is disabled (a child of a disabled window could not be used).
    QWidget* DialogParent();

public Q_SLOTS:
    void mnuExtractClick();
    void mnuBuildClick();
    void mnuRecoverClick();
    void mnuHalfClick();
    void mnuNormalClick();
    void mnuMaxClick();
    void mnuHideClick();
    void mnuWelcomeClick();
    void mnuContentsClick();
    void mnuWebClick();
    void mnuAboutClick();
    void mnuMinimizeClick();
    void mnuCloseClick();

Q_SIGNALS:
    // The deck window was closed through the platform (not "Close").
    void Closed();

protected:
    // The transport's actions, one per key, handed to the controller.
    // Virtual so that tests can see which one a key runs.
    virtual void DoRecord();
    virtual void DoPlay();
    virtual void DoStop();
    virtual void DoPause();
    virtual void DoEject();
    // A report of the sound device.
    void plyWaveNotify();

    void imgDeckMouseDown(Qt::MouseButton button, QPoint position);
    void imgDeckMouseMove(QPoint position);
    void imgDeckMouseUp(Qt::MouseButton button);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Closed through the platform, the deck removes its temporary audio
    // file as "Close" does.
    void closeEvent(QCloseEvent* event) override;
    // A tape file dropped on the deck is loaded, a wave file recovered.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RemoveTempWaveFile();
    QPointer<TfrmProgress> outputBox_;
    QPointer<TfrmAbout> aboutBox_;
    QPointer<RecoveryPicture> recoveryPicture_;

    void CreateMenu();
    void SetSpeedMarks(QAction* clicked);
    // Wires a check item so that its handler, not the menu, decides the mark.
    void ConnectMarkedItem(QAction* item, void (TfrmMain::*handler)());

    std::string tempDir_;

    // The deck's picture at its own size, and each control's place at it.
    QPixmap deckPicture_;
    struct Placed {
        QPointer<QWidget> Control;
        QRect Geometry;
        qreal PointSize;
    };
    std::vector<Placed> placed_;
    int scale_ = 1;

    // --- zoka::TransportWindow (transport.cpp)
    std::optional<std::string> ChooseTapeFile() override;
    void LoadTape(const std::string& path) override;
    void HideTapeLabel() override;
    void HideOutputBox() override;
    void ShowKey(TransportKey key, bool on) override;
    // The key's tooltip.
    void ShowKeyHint(TransportKey key, const std::string& hint) override;
    void ShowDeviceError(const std::string& message) override;
    void ChoosePlayStart(int file) override;
    bool AudioOutOfDate() const override { return RebuildAudio; }
    // The tape work (tape_work.cpp).
    bool BuildAudio() override;
    bool CreateRecordingFile() override;
    void DecodeRecording() override;
    // The live display (live_display.cpp).
    void CreateLiveDisplay();
    void RunStarted(RunState run) override;
    void RunPaused() override;
    void RunResumed() override;
    void RunEnded() override;
    bool RunWasWhole() const override;
    void CreateSoundMenus();
    void LoadTapeFile(const QString& path);
    // Runs `work` now, or once no dialog is open, after the work that waits.
    void WhenNoDialogIsOpen(std::function<void()> work);
    void TakeWaitingFiles();
    std::deque<std::function<void()>> waitingForDialog_;
    // Lists the server's outputs (or inputs) in their menu, the remembered
    // one marked.
    void FillSoundMenu(bool input);
    void ChooseSoundDevice(bool input, const std::string& name);
    void TapeEjected() override;
    // About twenty times a second while the tape runs.
    void LiveTick();
    // The lines of the blocks the recording's reader has read, and on the
    // label the file being recorded and how many blocks were good.
    void ShowReadBlocks();
    QTimer* liveTimer_ = nullptr;
    LiveTape live_;
    // The file the next playback starts at (0 for the tape's start) and,
    // once audio from a file has been built, where that audio lies in the
    // whole tape: the live display counts the whole tape's time and blocks.
    int playStart_ = 0;
    std::optional<PlayedFrom> playedFrom_;
    std::int64_t metered_ = 0;  // samples of the run the meter (and the reader) have had
    // While recording: the reader of the recording, and what the label
    // shows of it.
    std::unique_ptr<LiveReader> reader_;
    LiveReader::Tally labelled_;
    std::unique_ptr<HelpWindow> helpWindow_;
    std::unique_ptr<HelpTopicsDialog> helpTopics_;
    // The output box was up when the deck was minimised.
    bool restoreOutputBox_ = false;

    WaveDeviceTransport deviceTransport_;
    TransportController transport_;
};

}  // namespace zoka

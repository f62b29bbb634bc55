// The deck window on Windows: a borderless cassette deck painted from its
// pictures, with five transport keys, the tape label, the counter, meter
// and reels, and the popup menu through which every command is reached. The
// transport controller decides what the keys do; the window carries out
// what only it can, and runs the tape work with its reports in the output
// box.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck/core/deck_overlay.h"
#include "deck/core/deck_settings.h"
#include "deck/core/live_reader.h"
#include "deck/core/play_from.h"
#include "deck/core/tape_meter.h"
#include "deck/core/transport_controller.h"
#include "deck/win32/about_box.h"
#include "deck/win32/deck_pictures.h"
#include "deck/win32/output_box.h"
#include "deck/win32/recovery_picture.h"
#include "deck/win32/registry_settings.h"
#include "deck/win32/sound/winmm_device.h"
#include "deck/win32/window_reporter.h"
#include "operations/recovery_timeline.h"
#include "signal/encoder.h"

namespace zoka {

// The window class, by which a second start finds the first.
inline constexpr wchar_t kDeckWindowClass[] = L"ZokaDeck";
// The deck's own window messages and timers.
inline constexpr UINT kDeviceReportMessage = WM_APP + 1;
inline constexpr UINT kWaitingWorkMessage = WM_APP + 2;
inline constexpr UINT_PTR kLiveTimer = 1;
inline constexpr UINT_PTR kDialogWatchTimer = 2;
inline constexpr UINT kDialogWatchMilliseconds = 100;

// A second start hands its file over in a WM_COPYDATA of this kind: the
// file's full name in UTF-16, without its ending zero.
inline constexpr ULONG_PTR kHandOverFile = 0x5A4F4B41;  // "ZOKA"

class DeckWindow final : private TransportWindow {
public:
    // Sets the deck up from the current folder: settings, tape file type,
    // skin, keys, temporary folder. A skin picture that can't be loaded or
    // a setting that can't be written raises PlatformError.
    explicit DeckWindow(std::wstring programFolder);
    ~DeckWindow() override;
    DeckWindow(const DeckWindow&) = delete;
    DeckWindow& operator=(const DeckWindow&) = delete;

    HWND Handle() const { return window_; }
    void Show();
    // Shortcuts and the About box's keys; true when the message was taken.
    bool Translate(MSG& message);
    // A tape from outside (the command line, a second start, a drop),
    // loaded as if chosen in PLAY's open dialog; a recording is recovered.
    void OpenFile(const std::filesystem::path& path);
    void BringToFront();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);

    // --- Pictures and painting
    void Paint();
    void ApplyScale(int scale);
    void ChooseScale(int scale);
    std::optional<std::size_t> KeyAt(int x, int y) const;
    RECT KeyRect(std::size_t key) const;
    void PlaceTips();

    // --- Menu and commands
    void CreateMenus();
    void Command(int id);
    void ShowMenu(POINT at);
    void FillSoundMenu(bool input);
    // Fills "Play from" with the loaded tape's files at the chosen speed,
    // or leaves it empty and greyed while no tape is loaded or a run is
    // under way.
    void FillPlayFromMenu();
    void SetSpeed(TapeSpeed speed);
    void ToggleOutputBox();
    void OpenHelp();
    void OpenHomePage();
    void Close();

    // --- Mouse
    void MouseDown(int x, int y);
    void MouseMove();
    void MouseUp();

    // --- Transport and device
    void DeviceWantsReport();
    void DeviceReported();

    // --- zoka::TransportWindow
    std::optional<std::string> ChooseTapeFile() override;
    void LoadTape(const std::string& path) override;
    void HideTapeLabel() override;
    void HideOutputBox() override;
    void EmptyLog() override;
    void ReportLine(const std::string& text) override;
    void ShowKey(TransportKey key, bool on) override;
    void ShowKeyHint(TransportKey key, const std::string& hint) override;
    void ShowDeviceError(const std::string& message) override;
    void ChoosePlayStart(int file) override;
    bool AudioOutOfDate() const override { return rebuildAudio_; }
    bool BuildAudio() override;
    bool CreateRecordingFile() override;
    void DecodeRecording() override;
    void RunStarted(RunState run) override;
    void RunPaused() override;
    void RunResumed() override;
    void RunEnded() override;
    bool RunWasWhole() const override { return live_.Clean(); }
    void TapeEjected() override;

    // --- Live display
    void LiveTick();
    void ShowReadBlocks();
    void ShowOverlay();

    // --- Tape work
    void ExtractTape();
    void BuildTape();
    void RecoverRecordings(const std::vector<std::filesystem::path>& paths);
    // The recovery's picture in its window, made at the first one.
    void ShowRecoveryPicture(const RecoveryTimeline& timeline, const std::string& title);
    std::optional<std::filesystem::path> ChooseSaveName(const std::string& suggested);
    // The output box and message boxes as an operation's reporter.
    WindowReporter Reports();
    void ShowMessage(const std::string& text, const std::string& caption);
    // Lets the window's messages run once, during long work.
    void ProcessMessages();
    HWND DialogOwner() const;
    // Runs `work` now, or once no dialog is open.
    void WhenNoDialogIsOpen(std::function<void()> work);
    void TakeWaitingWork();
    void LoadTapeFile(const std::filesystem::path& path);
    void RemoveTempWaveFile();

    std::wstring programFolder_;
    HWND window_ = nullptr;
    HWND tips_ = nullptr;
    HMENU popup_ = nullptr;
    HMENU speedMenu_ = nullptr;
    HMENU sizeMenu_ = nullptr;
    HMENU settingsMenu_ = nullptr;
    HMENU helpMenu_ = nullptr;
    HMENU commandsMenu_ = nullptr;
    // One item for each file of the loaded tape, made as the menu opens.
    HMENU playFromMenu_ = nullptr;
    HMENU outputMenu_ = nullptr;
    HMENU inputMenu_ = nullptr;
    HACCEL shortcuts_ = nullptr;
    HFONT labelFont_ = nullptr;

    RegistrySettings registry_;
    DeckSettings settings_{registry_};
    DeckPictures pictures_;
    DeckOverlay overlay_;
    int scale_ = 1;
    std::array<bool, kTransportKeyCount> keysOn_{};
    std::array<std::wstring, kTransportKeyCount> keyHints_;
    std::optional<std::size_t> pressedKey_;
    bool dragging_ = false;
    POINT grab_{};

    std::string inputFile_;
    std::string tempWaveFile_;
    std::string tempDir_;
    bool rebuildAudio_ = true;
    // The file the next playback starts at (0 for the tape's start) and,
    // once audio from a file has been built, where that audio lies in the
    // whole tape: the live display counts the whole tape's time and blocks.
    int playStart_ = 0;
    std::optional<PlayedFrom> playedFrom_;
    bool outputHidden_ = false;
    TapeSpeed speed_ = TapeSpeed::Normal;
    std::wstring label_;
    std::wstring labelTip_;
    bool labelShown_ = false;
    std::wstring tipText_;
    std::vector<std::string> soundNames_;  // the devices the last sound menu listed

    int dialogs_ = 0;  // dialogs and message boxes open
    std::deque<std::function<void()>> waiting_;

    LiveTape live_;
    std::int64_t metered_ = 0;
    std::unique_ptr<LiveReader> reader_;
    LiveReader::Tally labelled_;

    std::atomic<bool> reportWaiting_{false};
    std::unique_ptr<OutputBox> outputBox_;
    std::unique_ptr<AboutBox> aboutBox_;
    std::unique_ptr<RecoveryPictureWindow> recoveryPicture_;
    std::unique_ptr<WinmmDevice> device_;
    std::unique_ptr<TransportController> transport_;
};

}  // namespace zoka

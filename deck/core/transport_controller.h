// The deck's transport without its window: from the user's key presses and
// the sound device's reports it decides the run state, which keys are on,
// the lines the output box gets and the device commands. The window does
// what only it can: the open dialog, the tape label, the output box and the
// tape work.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "deck/core/transport_device.h"

namespace zoka {

enum class TransportKey { Record, Play, Stop, Pause, Eject };
inline constexpr std::size_t kTransportKeyCount = 5;

// The last run the device reported; a stopped run keeps its value, so that
// the STOPPED report that ends it knows what ended.
enum class RunState : int {
    Recording = 1,
    Playing = 2,
    Idle = 3,
    RecordingPaused = 5,
    PlayingPaused = 6,
};

class TransportWindow {
public:
    virtual ~TransportWindow() = default;

    // The open dialog: the chosen tape file, nothing when cancelled.
    virtual std::optional<std::string> ChooseTapeFile() = 0;
    // `path` becomes the tape that PLAY builds from, its audio out of date,
    // its name on the label.
    virtual void LoadTape(const std::string& path) = 0;
    virtual void HideTapeLabel() = 0;
    virtual void HideOutputBox() = 0;
    virtual void EmptyLog() = 0;
    virtual void ReportLine(const std::string& text) = 0;
    virtual void ShowKey(TransportKey key, bool on) = 0;
    // What resting the mouse on the key says (TransportController::KeyHint).
    virtual void ShowKeyHint(TransportKey key, const std::string& hint) = 0;
    // In a message box with the application's title; the program goes on.
    virtual void ShowDeviceError(const std::string& message) = 0;

    // The next playback starts at file `file` of the loaded tape (1 for the
    // first), or at the tape's start for 0; the audio is out of date when
    // it was built for another start.
    virtual void ChoosePlayStart(int file) { (void)file; }
    // The loaded tape's audio must be built before it plays.
    virtual bool AudioOutOfDate() const = 0;
    // The tape work. Builds the loaded tape's audio, letting the event queue
    // run meanwhile; false when nothing is to be played.
    virtual bool BuildAudio() = 0;
    // Writes the header-only audio file a recording starts from; false
    // (reported) when it can't be created.
    virtual bool CreateRecordingFile() = 0;
    // Decodes the recording just saved and offers the tape for saving.
    virtual void DecodeRecording() = 0;

    // The run as the tape display follows it: a new run (`run` is Playing
    // or Recording), a pause, a resume, the end, an EJECT. The pause and the
    // end come before their lines in the output box, so that the display's
    // own last lines on the run stand before them.
    virtual void RunStarted(RunState run) { (void)run; }
    virtual void RunPaused() {}
    virtual void RunResumed() {}
    virtual void RunEnded() {}
    // False when the sound of the run that ended broke off somewhere.
    virtual bool RunWasWhole() const { return true; }
    virtual void TapeEjected() {}
};

class TransportController {
public:
    // Both must outlive the controller. The keys start as the window makes
    // them: all off until ShowInitialKeys.
    TransportController(TransportWindow& window, TransportDevice& device);
    TransportController(const TransportController&) = delete;
    TransportController& operator=(const TransportController&) = delete;

    // Turns on the keys that are on at start: RECORD and PLAY.
    void ShowInitialKeys();

    // The key's action, whether the key is on or not: the window lets only
    // the keys that are on through.
    void Press(TransportKey key);
    // The device reported; its mode says what happened.
    void DeviceReported();
    // The device was replaced: no run yet.
    void ForgetRun() {
        state_ = RunState::Idle;
        commanded_ = RunState::Idle;
        running_ = false;
        ShowKeyHints();
    }

    // A tape handed to the deck from outside (its command line, a second
    // start, a drop): loaded as if chosen in PLAY's open dialog, so that
    // PLAY then plays it. While a build, a playback or a recording is under
    // way (paused too) the deck keeps going, the output box says why, and
    // the result is false.
    bool Insert(const std::string& path);
    // The menu's "Play from": plays the loaded tape from its file `file` (1
    // for the first), as PLAY plays it from its start. Only while a tape is
    // loaded and nothing runs or builds (CanPlayFrom); otherwise nothing.
    void PlayFrom(int file);
    bool CanPlayFrom() const { return !building_ && IsOn(TransportKey::Play) && IsOn(TransportKey::Eject); }
    // A build, a playback or a recording is under way, paused or not.
    bool Busy() const { return building_ || IsOn(TransportKey::Stop); }

    RunState State() const { return state_; }
    bool IsOn(TransportKey key) const { return keys_[Index(key)]; }
    // The key's name and, while it is off, why: "STOP: nothing is playing
    // or recording", "RECORD: eject the tape first". The window shows it
    // when the mouse rests on the key, and is given it again whenever it
    // changes.
    std::string KeyHint(TransportKey key) const;
    // True while the tape work builds audio; presses then wait or do nothing.
    bool Building() const { return building_; }

private:
    static std::size_t Index(TransportKey key) { return static_cast<std::size_t>(key); }
    void Show(TransportKey key, bool on);
    // Hands the window every key's hint; called once a press, a report or
    // an inserted tape has been dealt with.
    void ShowKeyHints();

    void Record();
    // PLAY for file 0, "Play from" for a file of the tape.
    void Play(int file = 0);
    void Stop();
    void Pause();
    void Eject();
    void Load(const std::string& path, bool emptyLog = true);
    // Insert, before the hints are shown.
    bool LoadOutside(const std::string& path);
    // Builds the loaded tape's audio; false when nothing is to be played,
    // which is so after an EJECT pressed during the build.
    bool Build();
    void FollowDevice();
    // The keys and the work after a run of kind `run` has ended.
    void EndRun(RunState run);
    // Runs device commands; an error of the device is shown and the
    // program goes on.
    template <class Commands>
    void ShowingDeviceErrors(Commands&& commands);
    // The run under way, or paused, is a recording.
    bool RunIsRecording() const { return state_ == RunState::Recording || state_ == RunState::RecordingPaused; }
    // Runs `start`; when no sound server answers, says so with a line
    // naming the `key` to press again, and returns false.
    template <class Start>
    bool StartedWithServer(Start&& start, const char* key);

    TransportWindow& window_;
    TransportDevice& device_;
    RunState state_ = RunState::Idle;
    // The run last asked of the device; a device lost before it reported
    // the run ends that one.
    RunState commanded_ = RunState::Idle;
    // A run reported started has not ended yet.
    bool running_ = false;
    std::array<bool, kTransportKeyCount> keys_{};
    bool building_ = false;
    bool ejectAfterBuild_ = false;
};

}  // namespace zoka

#include "deck/core/transport_controller.h"

#include <array>
#include <filesystem>

namespace zoka {

namespace {

// Set while the tape work builds; the build lets the event queue run, so
// presses arrive in the middle of it.
class BuildingMark {
public:
    explicit BuildingMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~BuildingMark() { mark_ = false; }
    BuildingMark(const BuildingMark&) = delete;
    BuildingMark& operator=(const BuildingMark&) = delete;

private:
    bool& mark_;
};

}  // namespace

TransportController::TransportController(TransportWindow& window, TransportDevice& device)
    : window_(window), device_(device) {}

void TransportController::ShowInitialKeys() {
    Show(TransportKey::Record, true);
    Show(TransportKey::Play, true);
    ShowKeyHints();
}

void TransportController::Show(TransportKey key, bool on) {
    keys_[Index(key)] = on;
    window_.ShowKey(key, on);
}

std::string TransportController::KeyHint(TransportKey key) const {
    static constexpr std::array<const char*, kTransportKeyCount> kNames = {"RECORD", "PLAY", "STOP", "PAUSE", "EJECT"};
    const std::string name = kNames[Index(key)];
    if (IsOn(key)) return name;
    // STOP is on for as long as a run is under way, paused or not.
    const bool running = IsOn(TransportKey::Stop);
    const bool recording = RunIsRecording();
    const bool paused = state_ == RunState::PlayingPaused || state_ == RunState::RecordingPaused;
    const char* why = "";
    switch (key) {
        case TransportKey::Record:
            // Off with nothing running only while a tape is loaded.
            if (!running) {
                why = "eject the tape first";
            } else if (!recording) {
                why = "stop playing first";
            } else {
                why = paused ? "paused, press PAUSE to go on" : "already recording";
            }
            break;
        case TransportKey::Play:
            // Off with nothing running only after RECORD, until EJECT.
            if (!running) {
                why = "eject the recording first";
            } else if (recording) {
                why = "stop recording first";
            } else {
                why = paused ? "paused, press PAUSE to go on" : "already playing";
            }
            break;
        case TransportKey::Stop:
        case TransportKey::Pause: why = "nothing is playing or recording"; break;
        case TransportKey::Eject:
            if (!running) {
                why = "no tape in the deck";
            } else {
                why = recording ? "stop recording first" : "stop playing first";
            }
            break;
    }
    return name + ": " + why;
}

void TransportController::ShowKeyHints() {
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        window_.ShowKeyHint(static_cast<TransportKey>(key), KeyHint(static_cast<TransportKey>(key)));
    }
}

template <class Commands>
void TransportController::ShowingDeviceErrors(Commands&& commands) {
    try {
        commands();
    } catch (const SoundDeviceError& error) {
        window_.ShowDeviceError(error.what());
    }
}

void TransportController::Press(TransportKey key) {
    switch (key) {
        case TransportKey::Record: Record(); break;
        case TransportKey::Play: Play(); break;
        case TransportKey::Stop: Stop(); break;
        case TransportKey::Pause: Pause(); break;
        case TransportKey::Eject: Eject(); break;
    }
    ShowKeyHints();
}

void TransportController::PlayFrom(int file) {
    if (!CanPlayFrom() || file < 1) return;
    Play(file);
    ShowKeyHints();
}

void TransportController::Play(int file) {
    // The PLAY that started a build plays when the build is done.
    if (building_) return;

    if (!IsOn(TransportKey::Eject)) {
        const std::optional<std::string> tape = window_.ChooseTapeFile();
        if (!tape) return;
        Load(*tape);
    }
    window_.ChoosePlayStart(file);

    if (window_.AudioOutOfDate() && !Build()) return;

    if (!device_.FileName().empty()) {
        ShowingDeviceErrors([this] {
            device_.Open();
            commanded_ = RunState::Playing;
            if (!StartedWithServer([this] { device_.Play(); }, "PLAY")) device_.Close();
        });
    }
}

template <class Start>
bool TransportController::StartedWithServer(Start&& start, const char* key) {
    try {
        start();
        return true;
    } catch (const NoSoundServerError&) {
        window_.ReportLine(std::string("..No sound server answers: start PulseAudio or PipeWire, then press ") + key +
                           " again");
        return false;
    }
}

void TransportController::Load(const std::string& path, bool emptyLog) {
    window_.LoadTape(path);
    Show(TransportKey::Record, false);
    Show(TransportKey::Eject, true);
    if (emptyLog) window_.EmptyLog();
}

bool TransportController::Insert(const std::string& path) {
    const bool loaded = LoadOutside(path);
    ShowKeyHints();
    return loaded;
}

bool TransportController::LoadOutside(const std::string& path) {
    if (Busy()) {
        const bool recording = RunIsRecording();
        const std::string name = std::filesystem::path(path).filename().string();
        window_.ReportLine(".." + name + " not loaded: the deck is " +
                           (recording && !building_ ? "recording" : "playing"));
        return false;
    }
    // The lines of the run that just ended (a recording's decode, for one)
    // stay until the next run: the tape came from outside, unasked.
    Load(path, false);
    // After a recording PLAY is off until EJECT; a tape put in turns it on.
    Show(TransportKey::Play, true);
    return true;
}

bool TransportController::Build() {
    bool built = false;
    {
        BuildingMark mark(building_);
        built = window_.BuildAudio();
    }
    if (ejectAfterBuild_) {
        ejectAfterBuild_ = false;
        Eject();
        return false;
    }
    return built;
}

void TransportController::Record() {
    // RECORD is off while a tape is loaded; the file being built is the one
    // a recording would start from.
    if (building_) return;
    if (!window_.CreateRecordingFile()) return;
    Show(TransportKey::Play, false);
    Show(TransportKey::Eject, true);
    if (!device_.FileName().empty()) {
        ShowingDeviceErrors([this] {
            device_.Open();
            commanded_ = RunState::Recording;
            if (StartedWithServer([this] { device_.StartRecording(); }, "RECORD")) return;
            // As before the press.
            device_.Close();
            Show(TransportKey::Play, true);
            Show(TransportKey::Eject, false);
        });
    }
}

void TransportController::Stop() {
    if (building_ || device_.FileName().empty()) return;
    ShowingDeviceErrors([this] { device_.Stop(); });
}

void TransportController::Pause() {
    if (building_ || device_.FileName().empty()) return;
    ShowingDeviceErrors([this] {
        switch (state_) {
            case RunState::Recording:
            case RunState::Playing: device_.Pause(); break;
            case RunState::RecordingPaused:
            case RunState::PlayingPaused: device_.Resume(); break;
            case RunState::Idle: break;
        }
    });
}

void TransportController::Eject() {
    // Taken when the build is done, which then plays nothing.
    if (building_) {
        ejectAfterBuild_ = true;
        return;
    }
    Show(TransportKey::Record, true);
    Show(TransportKey::Play, true);
    Show(TransportKey::Eject, false);
    window_.HideTapeLabel();
    window_.HideOutputBox();
    window_.EmptyLog();
    window_.TapeEjected();
}

void TransportController::DeviceReported() {
    ShowingDeviceErrors([this] { FollowDevice(); });
    ShowKeyHints();
}

void TransportController::FollowDevice() {
    // A report that comes after the device was closed (the close's own, for
    // one) changes nothing.
    if (!device_.IsOpen()) return;
    switch (device_.Mode()) {
        case DeviceMode::Stopped: {
            const std::string loss = device_.LossText();
            // A lost device ends the run last asked of it, which it may not
            // have reported yet.
            const RunState run = loss.empty() ? state_ : commanded_;
            // The display's last lines on the run (a block read at its very
            // end) come before those that end it.
            if (run != RunState::Idle) window_.RunEnded();
            if (loss.empty()) {
                window_.ReportLine("<<STOPPED>>");
                // The computer may have missed what fell in a gap.
                if (!window_.RunWasWhole()) window_.ReportLine("Process TERMINATED");
            } else {
                // Not the end of the tape: the run was cut short, and what
                // was recorded up to then is kept as after STOP.
                window_.ReportLine("..Sound device lost: " + loss);
                window_.ReportLine("Process TERMINATED");
            }
            EndRun(run);
            break;
        }
        case DeviceMode::Playing:
        case DeviceMode::Recording: {
            const bool playing = device_.Mode() == DeviceMode::Playing;
            window_.ReportLine(playing ? "<<PLAYING...>>" : "<<RECORDING...>>");
            const RunState run = playing ? RunState::Playing : RunState::Recording;
            if (state_ == (playing ? RunState::PlayingPaused : RunState::RecordingPaused)) {
                window_.RunResumed();
            } else if (!running_ || state_ != run) {
                window_.RunStarted(run);
            }
            state_ = run;
            running_ = true;
            Show(TransportKey::Record, false);
            Show(TransportKey::Play, false);
            Show(TransportKey::Eject, false);
            Show(TransportKey::Stop, true);
            Show(TransportKey::Pause, true);
            break;
        }
        case DeviceMode::Paused:
            if (state_ == RunState::Recording) {
                state_ = RunState::RecordingPaused;
                window_.RunPaused();
                window_.ReportLine("<<PAUSED>>");
            } else if (state_ == RunState::Playing) {
                state_ = RunState::PlayingPaused;
                window_.RunPaused();
                window_.ReportLine("<<PAUSED>>");
            }
            break;
        case DeviceMode::NotReady:
        case DeviceMode::Seeking:
        case DeviceMode::Open: break;
    }
}

void TransportController::EndRun(RunState run) {
    running_ = false;
    switch (run) {
        case RunState::Recording:
        case RunState::RecordingPaused:
            Show(TransportKey::Record, true);
            Show(TransportKey::Eject, true);
            Show(TransportKey::Stop, false);
            Show(TransportKey::Pause, false);
            // A failing Save leaves the device open and nothing to decode.
            device_.Save();
            device_.Close();
            window_.DecodeRecording();
            break;
        case RunState::Playing:
        case RunState::PlayingPaused:
            Show(TransportKey::Play, true);
            Show(TransportKey::Eject, true);
            Show(TransportKey::Stop, false);
            Show(TransportKey::Pause, false);
            device_.Close();
            break;
        case RunState::Idle: break;
    }
}

}  // namespace zoka

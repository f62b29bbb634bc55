// The transport controller with a fake sound device and a fake window: key
// presses and device reports go in; the keys the window shows, the output
// box's lines, the run state and the work done (device commands and the
// window's tape work, in one journal so that their order shows) come out.
#include <array>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "deck/core/transport_controller.h"

namespace zoka {
namespace {

using Journal = std::vector<std::string>;

// Reports wait, one at a time, until the test lets them through, as the
// real device's wait in the event queue.
class FakeDevice : public TransportDevice {
public:
    explicit FakeDevice(Journal& journal) : journal_(journal) {}

    std::string File;         // set by the tape work
    std::string OpenError;    // when set, Open fails with this text
    std::string SaveError;    // when set, Save fails with this text
    bool RefuseRuns = false;  // Play and StartRecording leave it stopped
    bool LoseRuns = false;    // the server is gone: runs end at once, lost
    bool NoServer = false;    // no server answers: runs don't start
    std::string Loss;
    bool ReportWaiting = false;

    void Open() override {
        journal_.push_back("Open");
        if (!OpenError.empty()) throw SoundDeviceError(OpenError);
        Loss.clear();
        open_ = true;
        mode_ = DeviceMode::Stopped;
        Report();
    }
    void Play() override { Start("Play", DeviceMode::Playing); }
    void StartRecording() override { Start("StartRecording", DeviceMode::Recording); }
    void Stop() override {
        Command("Stop");
        mode_ = DeviceMode::Stopped;
        Report();
    }
    void Pause() override {
        Command("Pause");
        if (mode_ == DeviceMode::Playing || mode_ == DeviceMode::Recording) {
            paused_ = mode_;
            mode_ = DeviceMode::Paused;
        }
        Report();
    }
    void Resume() override {
        Command("Resume");
        if (mode_ == DeviceMode::Paused) mode_ = paused_;
        Report();
    }
    void Save() override {
        Command("Save");
        if (!SaveError.empty()) throw SoundDeviceError(SaveError);
        Report();
    }
    void Close() override {
        if (!open_) return;
        journal_.push_back("Close");
        open_ = false;
        Report();
    }
    bool IsOpen() const override { return open_; }
    // Closed, it still tells the mode its run ended in: only IsOpen says
    // that a report came after the close.
    DeviceMode Mode() const override { return mode_; }
    std::string FileName() const override { return File; }
    std::string LossText() const override { return Loss; }

    // The playback reached the end of its file.
    void ReachEnd() {
        mode_ = DeviceMode::Stopped;
        Report();
    }
    void Report() { ReportWaiting = true; }
    // The server went away under the run.
    void Lose() {
        mode_ = DeviceMode::Stopped;
        Loss = "gone";
        Report();
    }

private:
    // Commands other than Open and Close need an open device, as on the
    // real one: a controller that sends them to a closed device is wrong.
    void Command(const char* name) {
        journal_.push_back(name);
        if (!open_) throw SoundDeviceError(std::string(name) + "-while-closed");
    }
    void Start(const char* name, DeviceMode mode) {
        Command(name);
        if (NoServer) throw NoSoundServerError("Connection refused");
        mode_ = RefuseRuns || LoseRuns ? DeviceMode::Stopped : mode;
        if (LoseRuns) Loss = "gone";
        Report();
    }

    Journal& journal_;
    bool open_ = false;
    DeviceMode mode_ = DeviceMode::NotReady;
    DeviceMode paused_ = DeviceMode::Stopped;
};

class FakeWindow : public TransportWindow {
public:
    FakeWindow(Journal& journal, FakeDevice& device) : journal_(journal), device_(device) {}

    std::string Keys = "00000";  // RECORD first, '1' for a key that is on
    std::vector<std::string> Log;
    bool OutOfDate = true;
    bool CancelDialog = false;
    bool BuildSucceeds = true;
    bool RecordingFileSucceeds = true;
    bool SoundBroke = false;  // the run's sound broke off somewhere
    // Run in the middle of the next build, as presses that the event
    // queue delivers while the tape work builds.
    std::function<void()> DuringBuild;

    std::optional<std::string> ChooseTapeFile() override {
        journal_.push_back("choose");
        if (CancelDialog) return std::nullopt;
        return "game.tap";
    }
    void LoadTape(const std::string& path) override {
        journal_.push_back("load:" + path);
        OutOfDate = true;
    }
    void HideTapeLabel() override { journal_.push_back("hide-label"); }
    void HideOutputBox() override { journal_.push_back("hide-box"); }
    void EmptyLog() override { Log.clear(); }
    void ReportLine(const std::string& text) override { Log.push_back(text); }
    void ShowKey(TransportKey key, bool on) override { Keys[static_cast<std::size_t>(key)] = on ? '1' : '0'; }
    // The tooltips, RECORD first.
    std::array<std::string, kTransportKeyCount> Hints;
    void ShowKeyHint(TransportKey key, const std::string& hint) override {
        Hints[static_cast<std::size_t>(key)] = hint;
    }
    void ShowDeviceError(const std::string& message) override { journal_.push_back("error:" + message); }
    // The file the audio is to start at: a new one makes it out of date.
    int Start = 0;
    void ChoosePlayStart(int file) override {
        if (file == Start) return;
        journal_.push_back("start:" + std::to_string(file));
        Start = file;
        OutOfDate = true;
    }
    bool AudioOutOfDate() const override { return OutOfDate; }
    bool BuildAudio() override {
        journal_.push_back("build");
        if (DuringBuild) std::exchange(DuringBuild, nullptr)();
        if (!BuildSucceeds) return false;
        device_.File = "~zokamp.wav";
        OutOfDate = false;
        return true;
    }
    bool CreateRecordingFile() override {
        journal_.push_back("create");
        if (!RecordingFileSucceeds) return false;
        device_.File = "~zokamp.wav";
        return true;
    }
    void DecodeRecording() override { journal_.push_back("decode"); }

    // What the tape display was told, apart from the journal.
    std::vector<std::string> Live;
    void RunStarted(RunState run) override {
        Live.push_back(run == RunState::Playing ? "start:playing" : "start:recording");
    }
    void RunPaused() override { Live.push_back("pause"); }
    void RunResumed() override { Live.push_back("resume"); }
    void RunEnded() override {
        Live.push_back("end");
        LogAtEnd.push_back(Log);
    }
    bool RunWasWhole() const override { return !SoundBroke; }
    // The output box's lines when each run ended.
    std::vector<std::vector<std::string>> LogAtEnd;
    void TapeEjected() override { Live.push_back("eject"); }

private:
    Journal& journal_;
    FakeDevice& device_;
};

std::optional<TransportKey> KeyNamed(std::string_view name) {
    if (name == "RECORD") return TransportKey::Record;
    if (name == "PLAY") return TransportKey::Play;
    if (name == "STOP") return TransportKey::Stop;
    if (name == "PAUSE") return TransportKey::Pause;
    if (name == "EJECT") return TransportKey::Eject;
    return std::nullopt;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in{std::string(text)};
    while (std::getline(in, part, separator)) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// The controller between the two fakes, with the keys shown as the deck
// shows them at start.
class Transport {
public:
    Transport() { controller.ShowInitialKeys(); }

    // Runs a script of space-separated steps:
    //   RECORD PLAY STOP PAUSE EJECT  a press
    //   ~                             the waiting reports arrive
    //   end                           the playback reaches the end of its file
    //   again                         a report that nothing in particular caused
    //   refuse                        the device leaves runs stopped from now on
    //   lose                          the sound server goes away under the run
    //   server-gone / server-back     runs are lost at once, or work again
    //   no-server / server-answers    runs can't start, or start again
    //   gap                           the played sound breaks off
    //   speed                         a new speed makes the audio out of date
    //   cancel                        the open dialog is cancelled
    //   open-fails / open-works       Open fails, or works again
    //   save-fails / save-works       Save fails, or works again
    //   build-fails                   the tape's audio can't be built
    //   file-fails                    the recording's audio file can't be created
    //   insert                        "other.tap" is handed to the deck from outside
    //   during-build:KEY,KEY          presses (or insert) in the middle of the next build
    //   from:N                        "Play from" file N
    void Run(std::string_view script) {
        for (const std::string& step : Split(script, ' ')) {
            if (const auto key = KeyNamed(step)) {
                controller.Press(*key);
            } else if (step.starts_with("from:")) {
                controller.PlayFrom(std::stoi(step.substr(5)));
            } else if (step == "~") {
                Settle();
            } else if (step == "insert") {
                Inserted.push_back(controller.Insert("/tapes/other.tap"));
            } else if (step == "end") {
                device.ReachEnd();
            } else if (step == "again") {
                device.Report();
            } else if (step == "refuse") {
                device.RefuseRuns = true;
            } else if (step == "lose") {
                device.Lose();
            } else if (step == "server-gone") {
                device.LoseRuns = true;
            } else if (step == "server-back") {
                device.LoseRuns = false;
            } else if (step == "gap") {
                window.SoundBroke = true;
            } else if (step == "no-server") {
                device.NoServer = true;
            } else if (step == "server-answers") {
                device.NoServer = false;
            } else if (step == "speed") {
                window.OutOfDate = true;
            } else if (step == "cancel") {
                window.CancelDialog = true;
            } else if (step == "open-fails") {
                device.OpenError = "busy";
            } else if (step == "open-works") {
                device.OpenError.clear();
            } else if (step == "save-fails") {
                device.SaveError = "full";
            } else if (step == "save-works") {
                device.SaveError.clear();
            } else if (step == "build-fails") {
                window.BuildSucceeds = false;
            } else if (step == "file-fails") {
                window.RecordingFileSucceeds = false;
            } else if (step.starts_with("during-build:")) {
                std::vector<std::optional<TransportKey>> keys;  // nothing: insert
                for (const std::string& name : Split(std::string_view(step).substr(13), ',')) {
                    const auto key = KeyNamed(name);
                    ASSERT_TRUE(key || name == "insert") << name;
                    keys.push_back(key);
                }
                window.DuringBuild = [this, keys] {
                    EXPECT_TRUE(controller.Building());
                    for (const std::optional<TransportKey> key : keys) {
                        if (key) {
                            controller.Press(*key);
                        } else {
                            Inserted.push_back(controller.Insert("/tapes/other.tap"));
                        }
                    }
                };
            } else {
                FAIL() << "unknown step " << step;
            }
        }
    }

    // Lets the waiting reports through, and those that they cause.
    void Settle() {
        for (int report = 0; report < 10 && device.ReportWaiting; ++report) {
            device.ReportWaiting = false;
            controller.DeviceReported();
        }
        ASSERT_FALSE(device.ReportWaiting) << "the reports never end";
    }

    std::string Work() const {
        std::string work;
        for (const std::string& entry : journal) work += (work.empty() ? "" : " ") + entry;
        return work;
    }

    Journal journal;
    std::vector<bool> Inserted;  // what each insert gave
    FakeDevice device{journal};
    FakeWindow window{journal, device};
    TransportController controller{window, device};
};

struct Case {
    const char* name;
    const char* script;
    const char* keys;
    std::vector<std::string> log;
    const char* work;
    RunState state;
    bool deviceOpen;
    std::vector<bool> inserted = {};
};

const std::string kPlaying = "<<PLAYING...>>";
const std::string kRecording = "<<RECORDING...>>";
const std::string kPaused = "<<PAUSED>>";
const std::string kStopped = "<<STOPPED>>";
const std::string kNotLoadedPlaying = "..other.tap not loaded: the deck is playing";
const std::string kNotLoadedRecording = "..other.tap not loaded: the deck is recording";
const std::string kLost = "..Sound device lost: gone";
const std::string kTerminated = "Process TERMINATED";
const std::string kNoServerAtPlay = "..No sound server answers: start PulseAudio or PipeWire, then press PLAY again";
const std::string kNoServerAtRecord =
    "..No sound server answers: start PulseAudio or PipeWire, then press RECORD again";

// The deck's states, as key rows.
constexpr const char* kEmpty = "11000";
constexpr const char* kTapeLoaded = "01001";
constexpr const char* kRunning = "00110";
constexpr const char* kRecorded = "10001";

std::ostream& operator<<(std::ostream& out, const Case& row) { return out << row.name << ": " << row.script; }

class TransportSequences : public testing::TestWithParam<Case> {};

TEST_P(TransportSequences, DecideKeysLinesWorkAndState) {
    const Case& row = GetParam();
    Transport t;
    t.Run(row.script);
    EXPECT_EQ(t.window.Keys, row.keys);
    EXPECT_EQ(t.window.Log, row.log);
    EXPECT_EQ(t.Work(), row.work);
    EXPECT_EQ(t.controller.State(), row.state);
    EXPECT_EQ(t.device.IsOpen(), row.deviceOpen);
    EXPECT_EQ(t.Inserted, row.inserted);
    EXPECT_FALSE(t.controller.Building());
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        EXPECT_EQ(t.controller.IsOn(static_cast<TransportKey>(key)), t.window.Keys[key] == '1') << "key " << key;
        // The window's tooltips are never left behind the keys.
        EXPECT_EQ(t.window.Hints[key], t.controller.KeyHint(static_cast<TransportKey>(key))) << "key " << key;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, TransportSequences,
    testing::Values(
        Case{"NothingPressed", "", kEmpty, {}, "", RunState::Idle, false},
        Case{"StopAndPauseWithoutAudioSendNothing", "STOP PAUSE ~", kEmpty, {}, "", RunState::Idle, false},
        Case{"PlayAsksBuildsAndPlays", "PLAY", kTapeLoaded, {}, "choose load:game.tap build Open Play",
             RunState::Idle, true},
        Case{"PlaybackReported", "PLAY ~", kRunning, {kPlaying}, "choose load:game.tap build Open Play",
             RunState::Playing, true},
        Case{"PlaybackEndsAndCloses", "PLAY ~ end ~", kTapeLoaded, {kPlaying, kStopped},
             "choose load:game.tap build Open Play Close", RunState::Playing, false},
        Case{"StopEndsPlayback", "PLAY ~ STOP ~", kTapeLoaded, {kPlaying, kStopped},
             "choose load:game.tap build Open Play Stop Close", RunState::Playing, false},
        Case{"SecondPlayBuildsNothing", "PLAY ~ end ~ PLAY ~ end ~", kTapeLoaded,
             {kPlaying, kStopped, kPlaying, kStopped},
             "choose load:game.tap build Open Play Close Open Play Close", RunState::Playing, false},
        Case{"NewSpeedBuildsAgain", "PLAY ~ end ~ speed PLAY ~", kRunning, {kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close build Open Play", RunState::Playing, true},
        Case{"PauseDuringPlayback", "PLAY ~ PAUSE ~", kRunning, {kPlaying, kPaused},
             "choose load:game.tap build Open Play Pause", RunState::PlayingPaused, true},
        Case{"SecondPauseResumesPlayback", "PLAY ~ PAUSE ~ PAUSE ~", kRunning, {kPlaying, kPaused, kPlaying},
             "choose load:game.tap build Open Play Pause Resume", RunState::Playing, true},
        Case{"PauseDuringRecording", "RECORD ~ PAUSE ~", kRunning, {kRecording, kPaused},
             "create Open StartRecording Pause", RunState::RecordingPaused, true},
        Case{"SecondPauseResumesRecording", "RECORD ~ PAUSE ~ PAUSE ~", kRunning,
             {kRecording, kPaused, kRecording}, "create Open StartRecording Pause Resume", RunState::Recording,
             true},
        Case{"RepeatedReportWhilePausedAddsNothing", "PLAY ~ PAUSE ~ again ~", kRunning, {kPlaying, kPaused},
             "choose load:game.tap build Open Play Pause", RunState::PlayingPaused, true},
        Case{"RepeatedReportWhileRunningRepeatsItsLine", "RECORD ~ again ~", kRunning, {kRecording, kRecording},
             "create Open StartRecording", RunState::Recording, true},
        Case{"RecordStartsFromTheRecordingFile", "RECORD", kRecorded, {}, "create Open StartRecording",
             RunState::Idle, true},
        Case{"StoppedRecordingIsSavedClosedAndDecoded", "RECORD ~ STOP ~", kRecorded, {kRecording, kStopped},
             "create Open StartRecording Stop Save Close decode", RunState::Recording, false},
        Case{"RecordingStoppedWhilePaused", "RECORD ~ PAUSE ~ STOP ~", kRecorded,
             {kRecording, kPaused, kStopped}, "create Open StartRecording Pause Stop Save Close decode",
             RunState::RecordingPaused, false},
        Case{"EjectEmptiesTheDeck", "PLAY ~ end ~ EJECT", kEmpty, {},
             "choose load:game.tap build Open Play Close hide-label hide-box", RunState::Playing, false},
        Case{"AfterEjectPlayAsksAgain", "PLAY ~ end ~ EJECT PLAY ~", kRunning, {kPlaying},
             "choose load:game.tap build Open Play Close hide-label hide-box choose load:game.tap build Open Play",
             RunState::Playing, true},
        Case{"AfterEjectRecordIsOn", "PLAY ~ end ~ EJECT RECORD ~", kRunning, {kRecording},
             "choose load:game.tap build Open Play Close hide-label hide-box create Open StartRecording",
             RunState::Recording, true},
        Case{"CancelledDialogChangesNothing", "cancel PLAY ~", kEmpty, {}, "choose", RunState::Idle, false},
        // "Play from" plays the loaded tape from a file; PLAY from its start again.
        Case{"PlayFromWithoutATapeDoesNothing", "from:3 ~", kEmpty, {}, "", RunState::Idle, false},
        Case{"PlayFromBuildsFromThatFileAndPlays", "PLAY ~ end ~ from:3 ~", kRunning, {kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close start:3 build Open Play", RunState::Playing, true},
        Case{"PlayAfterPlayFromBuildsFromTheStartAgain", "PLAY ~ end ~ from:3 ~ end ~ PLAY ~", kRunning,
             {kPlaying, kStopped, kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close start:3 build Open Play Close start:0 build Open Play",
             RunState::Playing, true},
        Case{"PlayFromTheSameFileAgainBuildsNothing", "PLAY ~ end ~ from:2 ~ end ~ from:2 ~", kRunning,
             {kPlaying, kStopped, kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close start:2 build Open Play Close Open Play", RunState::Playing,
             true},
        Case{"PlayFromWhilePlayingDoesNothing", "PLAY ~ from:3 ~ PAUSE ~ from:3 ~", kRunning, {kPlaying, kPaused},
             "choose load:game.tap build Open Play Pause", RunState::PlayingPaused, true},
        Case{"PlayFromAfterARecordingDoesNothing", "RECORD ~ STOP ~ from:1 ~", kRecorded, {kRecording, kStopped},
             "create Open StartRecording Stop Save Close decode", RunState::Recording, false},
        Case{"UnbuildableTapeIsBuiltAgainOnEachPlay", "build-fails PLAY ~ PLAY ~", kTapeLoaded, {},
             "choose load:game.tap build build", RunState::Idle, false},
        Case{"UncreatableRecordingFileRecordsNothing", "file-fails RECORD ~", kEmpty, {}, "create", RunState::Idle,
             false},
        Case{"FailingOpenIsShownAndPlayGoesOn", "open-fails PLAY ~ open-works PLAY ~", kRunning, {kPlaying},
             "choose load:game.tap build Open error:busy Open Play", RunState::Playing, true},
        Case{"FailingOpenIsShownAndRecordGoesOn", "open-fails RECORD ~", kRecorded, {},
             "create Open error:busy", RunState::Idle, false},
        Case{"FailingSaveIsShownAndNothingIsDecoded", "RECORD ~ save-fails STOP ~", kRecorded,
             {kRecording, kStopped}, "create Open StartRecording Stop Save error:full", RunState::Recording, true},
        Case{"AfterAFailingSaveRecordWorks", "RECORD ~ save-fails STOP ~ save-works RECORD ~", kRunning,
             {kRecording, kStopped, kRecording},
             "create Open StartRecording Stop Save error:full create Open StartRecording", RunState::Recording,
             true},
        Case{"RefusedFirstRunLeavesTheDeviceOpen", "refuse PLAY ~", kTapeLoaded, {kStopped},
             "choose load:game.tap build Open Play", RunState::Idle, true},
        Case{"RefusedRunEndsLikeThePlaybackBefore", "PLAY ~ end ~ refuse PLAY ~", kTapeLoaded,
             {kPlaying, kStopped, kStopped}, "choose load:game.tap build Open Play Close Open Play Close",
             RunState::Playing, false},
        Case{"LostDuringPlaybackEndsItAsAStop", "PLAY ~ lose ~", kTapeLoaded, {kPlaying, kLost, kTerminated},
             "choose load:game.tap build Open Play Close", RunState::Playing, false},
        Case{"LostWhilePlaybackPaused", "PLAY ~ PAUSE ~ lose ~", kTapeLoaded,
             {kPlaying, kPaused, kLost, kTerminated}, "choose load:game.tap build Open Play Pause Close",
             RunState::PlayingPaused, false},
        Case{"LostRecordingIsSavedAndDecoded", "RECORD ~ lose ~", kRecorded, {kRecording, kLost, kTerminated},
             "create Open StartRecording Save Close decode", RunState::Recording, false},
        Case{"LostWhileRecordingPaused", "RECORD ~ PAUSE ~ lose ~", kRecorded,
             {kRecording, kPaused, kLost, kTerminated}, "create Open StartRecording Pause Save Close decode",
             RunState::RecordingPaused, false},
        Case{"GoneServerAtTheFirstPlay", "server-gone PLAY ~", kTapeLoaded, {kLost, kTerminated},
             "choose load:game.tap build Open Play Close", RunState::Idle, false},
        Case{"GoneServerAtRecordEndsLikeARecording", "server-gone RECORD ~", kRecorded, {kLost, kTerminated},
             "create Open StartRecording Save Close decode", RunState::Idle, false},
        Case{"GoneServerAfterAPlayback", "PLAY ~ end ~ server-gone PLAY ~", kTapeLoaded,
             {kPlaying, kStopped, kLost, kTerminated}, "choose load:game.tap build Open Play Close Open Play Close",
             RunState::Playing, false},
        Case{"ServerBackPlaysAgain", "server-gone PLAY ~ server-back PLAY ~", kRunning,
             {kLost, kTerminated, kPlaying}, "choose load:game.tap build Open Play Close Open Play",
             RunState::Playing, true},
        // A playback whose sound broke off is not a clean one.
        Case{"GapInAPlayback", "PLAY ~ gap end ~", kTapeLoaded, {kPlaying, kStopped, kTerminated},
             "choose load:game.tap build Open Play Close", RunState::Playing, false},
        // No server at all: said in a line, the keys as before the press.
        Case{"NoServerAtPlay", "no-server PLAY ~", kTapeLoaded, {kNoServerAtPlay},
             "choose load:game.tap build Open Play Close", RunState::Idle, false},
        Case{"NoServerAtRecord", "no-server RECORD ~", kEmpty, {kNoServerAtRecord},
             "create Open StartRecording Close", RunState::Idle, false},
        Case{"ServerAnswersAgainAfterRecordAndPlay", "no-server RECORD ~ PLAY ~ server-answers PLAY ~", kRunning,
             {kNoServerAtPlay, kPlaying},
             "create Open StartRecording Close choose load:game.tap build Open Play Close Open Play",
             RunState::Playing, true},
        Case{"ReportsAfterCloseChangeNothing", "PLAY ~ end ~ again ~ again ~", kTapeLoaded, {kPlaying, kStopped},
             "choose load:game.tap build Open Play Close", RunState::Playing, false},
        Case{"ReportsAfterRecordingClosedChangeNothing", "RECORD ~ STOP ~ again ~", kRecorded,
             {kRecording, kStopped}, "create Open StartRecording Stop Save Close decode", RunState::Recording,
             false},
        Case{"PlayDuringABuildIsIgnored", "during-build:PLAY PLAY ~", kRunning, {kPlaying},
             "choose load:game.tap build Open Play", RunState::Playing, true},
        Case{"EjectDuringABuildIsTakenAfterItAndNothingPlays", "during-build:EJECT PLAY ~", kEmpty, {},
             "choose load:game.tap build hide-label hide-box", RunState::Idle, false},
        Case{"EjectDuringAFailedBuild", "build-fails during-build:EJECT PLAY ~", kEmpty, {},
             "choose load:game.tap build hide-label hide-box", RunState::Idle, false},
        // The device has the last build's file and is closed: a STOP or PAUSE
        // that reached it would fail, a RECORD would create its file.
        Case{"OtherKeysDuringARebuildDoNothing", "PLAY ~ end ~ speed during-build:RECORD,STOP,PAUSE PLAY ~",
             kRunning, {kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close build Open Play", RunState::Playing, true},
        // A tape handed over from outside is loaded as the open dialog's
        // choice would be, unless a run or a build is under way.
        Case{"InsertLoadsAsTheDialogDoes", "insert", kTapeLoaded, {}, "load:/tapes/other.tap", RunState::Idle,
             false, {true}},
        Case{"InsertThenPlayAsksNothing", "insert PLAY ~", kRunning, {kPlaying},
             "load:/tapes/other.tap build Open Play", RunState::Playing, true, {true}},
        Case{"InsertWhilePlayingKeepsPlaying", "PLAY ~ insert ~", kRunning, {kPlaying, kNotLoadedPlaying},
             "choose load:game.tap build Open Play", RunState::Playing, true, {false}},
        Case{"InsertWhilePausedKeepsThePause", "PLAY ~ PAUSE ~ insert", kRunning,
             {kPlaying, kPaused, kNotLoadedPlaying}, "choose load:game.tap build Open Play Pause",
             RunState::PlayingPaused, true, {false}},
        Case{"InsertWhileRecordingKeepsRecording", "RECORD ~ insert", kRunning, {kRecording, kNotLoadedRecording},
             "create Open StartRecording", RunState::Recording, true, {false}},
        Case{"InsertDuringABuildKeepsBuilding", "during-build:insert PLAY ~", kRunning,
             {kNotLoadedPlaying, kPlaying}, "choose load:game.tap build Open Play", RunState::Playing, true, {false}},
        // A tape from outside keeps the lines of the run that ended (the
        // real deck's build empties the box when PLAY starts the next).
        Case{"InsertAfterAPlaybackReplacesTheTape", "PLAY ~ end ~ insert PLAY ~", kRunning,
             {kPlaying, kStopped, kPlaying},
             "choose load:game.tap build Open Play Close load:/tapes/other.tap build Open Play", RunState::Playing,
             true, {true}},
        Case{"InsertAfterARecordingTurnsPlayOn", "RECORD ~ STOP ~ insert", kTapeLoaded, {kRecording, kStopped},
             "create Open StartRecording Stop Save Close decode load:/tapes/other.tap", RunState::Recording, false,
             {true}},
        Case{"InsertWhenBuildingAfterARecordingSaysPlaying", "RECORD ~ STOP ~ insert during-build:insert PLAY ~",
             kRunning, {kRecording, kStopped, kNotLoadedPlaying, kPlaying},
             "create Open StartRecording Stop Save Close decode load:/tapes/other.tap build Open Play",
             RunState::Playing, true, {true, false}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

// What the keys' tooltips say: a key that is on, its name; one that is off,
// its name and why.
struct HintCase {
    const char* name;
    const char* script;
    std::array<std::string, kTransportKeyCount> hints;
};

std::ostream& operator<<(std::ostream& out, const HintCase& row) { return out << row.name << ": " << row.script; }

const std::string kNothingRuns = "nothing is playing or recording";
const std::array<std::string, kTransportKeyCount> kEmptyHints = {
    "RECORD", "PLAY", "STOP: " + kNothingRuns, "PAUSE: " + kNothingRuns, "EJECT: no tape in the deck"};
const std::array<std::string, kTransportKeyCount> kTapeLoadedHints = {
    "RECORD: eject the tape first", "PLAY", "STOP: " + kNothingRuns, "PAUSE: " + kNothingRuns, "EJECT"};
const std::array<std::string, kTransportKeyCount> kPlayingHints = {
    "RECORD: stop playing first", "PLAY: already playing", "STOP", "PAUSE", "EJECT: stop playing first"};
const std::array<std::string, kTransportKeyCount> kRecordingHints = {
    "RECORD: already recording", "PLAY: stop recording first", "STOP", "PAUSE", "EJECT: stop recording first"};
const std::array<std::string, kTransportKeyCount> kRecordedHints = {
    "RECORD", "PLAY: eject the recording first", "STOP: " + kNothingRuns, "PAUSE: " + kNothingRuns, "EJECT"};

class KeyHints : public testing::TestWithParam<HintCase> {};

TEST_P(KeyHints, NameTheKeyAndWhyItIsOff) {
    const HintCase& row = GetParam();
    Transport t;
    t.Run(row.script);
    EXPECT_EQ(t.window.Hints, row.hints);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, KeyHints,
    testing::Values(
        HintCase{"AtStart", "", kEmptyHints},
        HintCase{"DialogCancelled", "cancel PLAY", kEmptyHints},
        HintCase{"TapeInserted", "insert", kTapeLoadedHints},
        HintCase{"PlayPressedNotYetReported", "PLAY", kTapeLoadedHints},
        HintCase{"Playing", "PLAY ~", kPlayingHints},
        HintCase{"PlayingPaused", "PLAY ~ PAUSE ~",
                 {"RECORD: stop playing first", "PLAY: paused, press PAUSE to go on", "STOP", "PAUSE",
                  "EJECT: stop playing first"}},
        HintCase{"PlayingResumed", "PLAY ~ PAUSE ~ PAUSE ~", kPlayingHints},
        HintCase{"PlaybackEnded", "PLAY ~ end ~", kTapeLoadedHints},
        HintCase{"PlaybackLost", "PLAY ~ lose ~", kTapeLoadedHints},
        HintCase{"Recording", "RECORD ~", kRecordingHints},
        HintCase{"RecordingPaused", "RECORD ~ PAUSE ~",
                 {"RECORD: paused, press PAUSE to go on", "PLAY: stop recording first", "STOP", "PAUSE",
                  "EJECT: stop recording first"}},
        HintCase{"RecordingStopped", "RECORD ~ STOP ~", kRecordedHints},
        HintCase{"RecordingLost", "RECORD ~ lose ~", kRecordedHints},
        HintCase{"RecordingEjected", "RECORD ~ STOP ~ EJECT", kEmptyHints},
        HintCase{"TapeInsertedAfterARecording", "RECORD ~ STOP ~ insert", kTapeLoadedHints},
        HintCase{"InsertRefusedWhileRecording", "RECORD ~ insert", kRecordingHints}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(TransportController, TheTapeDisplayFollowsTheRuns) {
    Transport t;
    t.Run("PLAY ~ PAUSE ~ PAUSE ~ STOP ~ EJECT RECORD ~ again ~ PAUSE ~ lose ~");
    // A repeated report of the running recording starts nothing new.
    const std::vector<std::string> expected = {"start:playing", "pause",           "resume", "end",
                                               "eject",         "start:recording", "pause",  "end"};
    EXPECT_EQ(t.window.Live, expected);
}

// The display's last lines on a run (a block read at its very end) must
// come before the lines that end it, however it ends.
TEST(TransportController, TheTapeDisplayEndsARunBeforeItsClosingLines) {
    struct Row {
        const char* Script;
        std::vector<std::string> LogAtEnd;
        std::vector<std::string> Log;
    };
    const Row rows[] = {
        {"RECORD ~ STOP ~", {kRecording}, {kRecording, kStopped}},
        {"RECORD ~ PAUSE ~ STOP ~", {kRecording, kPaused}, {kRecording, kPaused, kStopped}},
        {"PLAY ~ end ~", {kPlaying}, {kPlaying, kStopped}},
        {"RECORD ~ lose ~", {kRecording}, {kRecording, kLost, kTerminated}},
        {"server-gone RECORD ~", {}, {kLost, kTerminated}},
    };
    for (const Row& row : rows) {
        Transport t;
        t.Run(row.Script);
        EXPECT_EQ(t.window.LogAtEnd, std::vector<std::vector<std::string>>{row.LogAtEnd}) << row.Script;
        EXPECT_EQ(t.window.Log, row.Log) << row.Script;
    }
}

TEST(TransportController, ANewDeviceHasHadNoRun) {
    Transport t;
    t.Run("PLAY ~ end ~");
    t.controller.ForgetRun();
    EXPECT_EQ(t.controller.State(), RunState::Idle);
    // A STOPPED report now ends nothing.
    t.Run("refuse PLAY ~");
    EXPECT_EQ(t.device.IsOpen(), true);
    EXPECT_EQ(t.window.Keys, kTapeLoaded);
}

}  // namespace
}  // namespace zoka

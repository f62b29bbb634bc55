/*
 * Runs at most one playback or recording at a time, over a wave file read whole into memory by
 * Open. Play and StartRecording end the run in progress before they build the next, and the
 * commands finish by calling the report function so the owner reads the state again. While a run
 * exists, the queries ask it directly; EndRun copies its results into members, which answer
 * afterwards. A run can also end by itself, which leaves mode_ behind until a later command
 * settles it.
 */
#include "deck/win32/sound/winmm_device.h"

#include <algorithm>

#include "deck/win32/sound/device_names.h"
#include "deck/win32/sound/device_wave_file.h"
#include "deck/win32/sound/wave_in_run.h"
#include "deck/win32/sound/wave_out_run.h"

namespace zoka {

namespace {

// Silence played after the file keeps the last block's end mark from being
// cut, and gives the receiver the rising edge that closes the last cycle;
// the run ends only when the device has played it too.
constexpr std::size_t kTrailingSilenceMilliseconds = 500;

}  // namespace

WinmmDevice::WinmmDevice(std::function<void()> report) : report_(std::move(report)) {}

WinmmDevice::~WinmmDevice() {
    // The runs' threads end here; none reports any more.
    playback_.reset();
    recording_.reset();
}

void WinmmDevice::Open() {
    // Closing first means that a failed read of the new file leaves the device not ready instead
    // of still holding the old one.
    if (open_) Close();
    DeviceWave wave = ReadDeviceWave(fileName_);
    header_ = wave.Header;
    format_ = wave.Format;
    fileSamples_ = std::move(wave.Samples);
    // Counted in whole frames before the frame size is applied: 44100 * 500 / 1000 is 22050
    // frames, or 22050 bytes with one-byte frames.
    silenceLength_ = format_.Rate * kTrailingSilenceMilliseconds / 1000 * format_.FrameBytes();
    played_ = 0;
    loss_.clear();
    gaps_.clear();
    recorded_.clear();
    recordingRun_ = false;
    open_ = true;
    mode_ = DeviceMode::Stopped;
    report_();
}

void WinmmDevice::RequireOpen() const {
    if (!open_) throw SoundDeviceError("The sound device is not open.");
}

void WinmmDevice::Play() {
    RequireOpen();
    EndRun();
    playback_ = std::make_unique<WaveOutRun>(format_, fileSamples_, silenceLength_, report_,
                                             SoundDeviceNumber(false, output_));
    // EndRun has just filled these from the previous run, so they are cleared after it, not
    // before.
    gaps_.clear();
    loss_.clear();
    played_ = 0;
    recordingRun_ = false;
    mode_ = DeviceMode::Playing;
    report_();
}

void WinmmDevice::StartRecording() {
    RequireOpen();
    EndRun();
    recording_ = std::make_unique<WaveInRun>(format_, report_, SoundDeviceNumber(true, input_));
    recorded_.clear();
    gaps_.clear();
    loss_.clear();
    played_ = 0;
    recordingRun_ = true;
    mode_ = DeviceMode::Recording;
    report_();
}

void WinmmDevice::Stop() {
    RequireOpen();
    EndRun();
    mode_ = DeviceMode::Stopped;
    report_();
}

void WinmmDevice::Pause() {
    RequireOpen();
    // A run that has played out still has mode_ at Playing; settling it first turns this pause
    // into a plain stop.
    SettleEndedRun();
    if (mode_ == DeviceMode::Playing) {
        playback_->Pause();
    } else if (mode_ == DeviceMode::Recording) {
        recording_->Pause();
    }
    if (mode_ == DeviceMode::Playing || mode_ == DeviceMode::Recording) {
        pausedRun_ = mode_;
        mode_ = DeviceMode::Paused;
    }
    report_();
}

void WinmmDevice::Resume() {
    RequireOpen();
    SettleEndedRun();
    if (mode_ == DeviceMode::Paused) {
        if (pausedRun_ == DeviceMode::Playing) {
            playback_->Resume();
        } else {
            recording_->Resume();
        }
        mode_ = pausedRun_;
    }
    report_();
}

void WinmmDevice::Save() {
    RequireOpen();
    // A recording in progress hands over what it has so far and goes on. Play leaves recorded_
    // alone, so an earlier recording can still be saved after a playback.
    if (recording_) recording_->TakeRecorded(recorded_);
    SaveDeviceWave(fileName_, header_, recorded_);
    report_();
}

void WinmmDevice::Close() {
    // Closing twice is harmless and makes no second report, while the other commands throw when
    // the device is not open.
    if (!open_) return;
    EndRun();
    open_ = false;
    mode_ = DeviceMode::NotReady;
    fileSamples_ = {};
    recorded_ = {};
    report_();
}

void WinmmDevice::EndRun() {
    if (playback_) {
        // Only a run that ended by itself sets the loss text. Error, gaps and position are read
        // here because reset destroys the run that holds them.
        if (playback_->Ended()) loss_ = playback_->Error();
        for (const std::int64_t gap : playback_->TakeGaps()) gaps_.push_back(gap);
        played_ = playback_->Played();
        playback_.reset();
    }
    if (recording_) {
        if (recording_->Ended()) loss_ = recording_->Error();
        // Finish comes before the last take, so that samples handed over up to the end are still
        // collected.
        recording_->Finish();
        recording_->TakeRecorded(recorded_);
        recording_.reset();
    }
}

bool WinmmDevice::RunEndedByItself() const {
    return (playback_ && playback_->Ended()) || (recording_ && recording_->Ended());
}

void WinmmDevice::SettleEndedRun() {
    if (!RunEndedByItself()) return;
    EndRun();
    mode_ = DeviceMode::Stopped;
}

DeviceMode WinmmDevice::Mode() const {
    if (!open_) return DeviceMode::NotReady;
    // Being const, this cannot settle the run, so it reports Stopped while mode_ still says
    // Playing or Recording.
    return RunEndedByItself() ? DeviceMode::Stopped : mode_;
}

std::string WinmmDevice::LossText() const {
    if (playback_ && playback_->Ended()) return playback_->Error();
    if (recording_ && recording_->Ended()) return recording_->Error();
    return loss_;
}

std::span<const std::uint8_t> WinmmDevice::RunSamples() const {
    if (!Metered()) return {};
    if (!recordingRun_) return fileSamples_;
    if (recording_) recording_->TakeRecorded(recorded_);
    return recorded_;
}

std::int64_t WinmmDevice::SamplesDone() const {
    if (!Metered()) return 0;
    if (recordingRun_) return recording_ ? recording_->Recorded() : static_cast<std::int64_t>(recorded_.size());
    const std::int64_t played = playback_ ? playback_->Played() : played_;
    // The count may run past the file into the trailing silence: 110000 played of a 100000-byte
    // file gives 100000.
    return std::clamp<std::int64_t>(played, 0, static_cast<std::int64_t>(fileSamples_.size()));
}

std::vector<std::int64_t> WinmmDevice::TakeGaps() {
    if (playback_) {
        for (const std::int64_t gap : playback_->TakeGaps()) gaps_.push_back(gap);
    }
    std::vector<std::int64_t> gaps;
    // The swap empties the stored list, so a gap is handed out once.
    gaps.swap(gaps_);
    return gaps;
}

}  // namespace zoka

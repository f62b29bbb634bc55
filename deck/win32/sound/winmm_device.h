// The Windows deck's sound device, on WinMM: plays a wave file through the
// default sound output and records the default input into memory, to be
// saved as a wave file. The format (8-bit unsigned mono at 44100 samples
// per second for the deck) is the one of the file the device was opened
// on. Each run opens the device anew, so a sound card plugged in after
// the program started is found by the next PLAY or RECORD.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "deck/core/transport_device.h"
#include "deck/win32/sound/sound_format.h"
#include "format/wave_file.h"

namespace zoka {

class WaveInRun;
class WaveOutRun;

class WinmmDevice final : public TransportDevice {
public:
    // `report` asks the owner to read the device again: after every
    // command, from the caller's thread, and when a run ends by itself
    // (played through, or the device lost), from the run's own thread.
    explicit WinmmDevice(std::function<void()> report);
    ~WinmmDevice() override;
    WinmmDevice(const WinmmDevice&) = delete;
    WinmmDevice& operator=(const WinmmDevice&) = delete;

    // The wave file, as UTF-8 text, that Open opens, Play plays and Save
    // writes.
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
    std::string FileName() const override { return fileName_; }

    void Open() override;
    void Play() override;
    void StartRecording() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    // Writes the 44-byte header of the file opened, its sizes set, and
    // what was recorded; the file is replaced whole or left as it was.
    void Save() override;
    void Close() override;

    bool IsOpen() const override { return open_; }
    DeviceMode Mode() const override;
    std::string LossText() const override;

    // The run's 8-bit samples: those of the file being played, or those
    // recorded so far (the call takes in what arrived since the last one);
    // empty for another format. Valid until the next command or call.
    std::span<const std::uint8_t> RunSamples() const;
    // How many of them have been played or recorded: may run ahead of the
    // RunSamples() taken just before.
    std::int64_t SamplesDone() const;
    // Where the playback broke off since the last call because the sound
    // output ran dry: offsets into RunSamples().
    std::vector<std::int64_t> TakeGaps();
    // The sound output and input that runs use, by Windows' names; empty
    // for the system's default ones. A name not found when a run starts
    // gives the default one too.
    void UseDevices(const std::string& output, const std::string& input) {
        output_ = output;
        input_ = input;
    }

private:
    void RequireOpen() const;
    // Ends the run in progress without a report; what it played or
    // recorded stays.
    void EndRun();
    // A run that ended by itself is ended here too, before a command.
    void SettleEndedRun();
    bool RunEndedByItself() const;
    bool Metered() const { return open_ && format_.IsDeckFormat(); }

    std::function<void()> report_;
    std::string fileName_;
    std::string output_;
    std::string input_;
    bool open_ = false;
    DeviceMode mode_ = DeviceMode::NotReady;
    DeviceMode pausedRun_ = DeviceMode::Stopped;
    WaveHeader header_{};  // of the file opened
    SoundFormat format_;
    std::vector<std::uint8_t> fileSamples_;
    std::size_t silenceLength_ = 0;
    bool recordingRun_ = false;  // the last run started is a recording
    std::int64_t played_ = 0;    // bytes played when the last playback ended
    std::string loss_;
    std::vector<std::int64_t> gaps_;  // not yet taken
    // Only the caller's thread touches it: the recording's thread keeps
    // what arrives until RunSamples or a command takes it.
    mutable std::vector<std::uint8_t> recorded_;
    std::unique_ptr<WaveOutRun> playback_;
    std::unique_ptr<WaveInRun> recording_;
};

}  // namespace zoka

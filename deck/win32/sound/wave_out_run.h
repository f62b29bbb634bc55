// One playback on WinMM's default sound output: the samples, then a stretch
// of silence. A thread of its own keeps about a second of sound queued in
// buffers of 50 ms, woken by the device each time it returns one, so a busy
// window never starves the output. How far the run is follows what the
// device says it has played; PAUSE holds the device where it is (nothing
// queued is lost), and the end of the run waits for the device to return
// the last buffer.
#pragma once

#include <windows.h>
// WinMM needs windows.h before it.
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "deck/win32/sound/sound_format.h"
#include "deck/win32/sound/wave_buffers.h"

namespace zoka {

class WaveOutRun {
public:
    // Starts playing `samples`, then `silenceLength` bytes of silence. The
    // samples must stay until the run is destroyed. `ended` is called, from
    // the run's thread, when the run ends by itself: played through, or the
    // device lost. Throws SoundDeviceError (NoSoundServerError when the
    // system has no sound output) when the device refuses the run.
    // `device` is WinMM's number of the output, or WAVE_MAPPER for the
    // system's default one.
    WaveOutRun(const SoundFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
               std::function<void()> ended, unsigned device);
    // Stops at once: what is queued is dropped.
    ~WaveOutRun();
    WaveOutRun(const WaveOutRun&) = delete;
    WaveOutRun& operator=(const WaveOutRun&) = delete;

    // Throw SoundDeviceError when the device refuses.
    void Pause();
    void Resume();

    // The run ended by itself; Error() says why when the device was lost.
    bool Ended() const;
    std::string Error() const;
    // Bytes of the samples the device has played, silence after them
    // included.
    std::int64_t Played() const;
    // Where the device ran dry since the last call (every buffer played
    // before the next was queued): byte offsets into the samples.
    std::vector<std::int64_t> TakeGaps();

private:
    void Feed();
    // Takes back the returned buffers and queues the next sound; true when
    // the run is over.
    bool Service();
    // False, with error_ set, when the device refuses a buffer.
    bool QueueFreeBuffers();
    bool Stalled();
    std::int64_t DevicePosition() const;
    void CloseDevice();

    const SoundFormat format_;  // of the samples
    const SoundFormat output_;  // of what the output is sent
    const std::span<const std::uint8_t> samples_;
    const std::size_t total_;  // the samples and the silence after them
    const std::function<void()> ended_;
    EventHandle wake_;

    mutable std::mutex mutex_;  // guards everything below
    HWAVEOUT out_ = nullptr;
    WaveBuffers buffers_;
    std::size_t written_ = 0;  // bytes handed to the device
    bool paused_ = false;
    bool stopping_ = false;
    bool over_ = false;
    std::string error_;
    std::vector<std::int64_t> gaps_;
    mutable std::int64_t played_ = 0;  // the last position read, which never goes back
    std::int64_t stallPosition_ = -1;
    ULONGLONG stallSince_ = 0;

    std::thread feeder_;  // last: started when everything else is ready
};

}  // namespace zoka

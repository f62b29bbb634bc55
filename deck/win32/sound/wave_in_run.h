// One recording from WinMM's default sound input. A thread of its own takes
// each buffer the device fills, keeps its bytes and hands the buffer back,
// so a busy window never makes the input overflow. What was recorded waits,
// guarded by a lock, until the device takes it.
#pragma once

#include <windows.h>
// WinMM needs windows.h before it.
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deck/win32/sound/sound_format.h"
#include "deck/win32/sound/wave_buffers.h"

namespace zoka {

class WaveInRun {
public:
    // Starts recording. `ended` is called, from the run's thread, when the
    // device is lost under the run. Throws SoundDeviceError
    // (NoSoundServerError when the system has no sound input) when the
    // device refuses the run.
    // `device` is WinMM's number of the input, or WAVE_MAPPER for the
    // system's default one.
    WaveInRun(const SoundFormat& format, std::function<void()> ended, unsigned device);
    // Finishes the run.
    ~WaveInRun();
    WaveInRun(const WaveInRun&) = delete;
    WaveInRun& operator=(const WaveInRun&) = delete;

    // Throw SoundDeviceError when the device refuses.
    void Pause();
    void Resume();
    // Stops the device and keeps what it had recorded, the part of the
    // buffer it was filling too.
    void Finish();

    // The device was lost under the run; Error() says why.
    bool Ended() const;
    std::string Error() const;
    // Bytes recorded since the start.
    std::int64_t Recorded() const;
    // Moves what was recorded since the last call to the end of `to`.
    void TakeRecorded(std::vector<std::uint8_t>& to);

private:
    void Collect();
    // Keeps the bytes of the buffers the device returned, in the order it
    // filled them, and hands each back unless the run is finishing; false,
    // with error_ set, when the device refuses one.
    bool TakeReturnedBuffers(bool handBack);
    bool Stalled();
    void CloseDevice();

    const std::function<void()> ended_;
    EventHandle wake_;

    mutable std::mutex mutex_;  // guards everything below
    HWAVEIN in_ = nullptr;
    WaveBuffers buffers_;
    std::size_t next_ = 0;  // the buffer the device fills next
    bool paused_ = false;
    bool stopping_ = false;
    bool over_ = false;
    std::string error_;
    std::vector<std::uint8_t> arrived_;  // not yet taken
    std::int64_t recorded_ = 0;
    ULONGLONG lastReturn_ = 0;

    std::thread collector_;  // last: started when everything else is ready
};

}  // namespace zoka

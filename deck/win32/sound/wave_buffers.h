// The buffers a WinMM run hands to the sound device: their headers and
// bytes stay where they are for the life of the run, as WinMM needs, and
// each knows whether it is in the device's queue.
#pragma once

#include <windows.h>
// WinMM needs windows.h before it.
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "deck/win32/sound/sound_format.h"

namespace zoka {

class WaveBuffers {
public:
    WaveBuffers(std::size_t count, std::size_t bytes) : headers_(count), queued_(count, false), bytes_(count * bytes) {
        for (std::size_t n = 0; n < count; ++n) {
            headers_[n].lpData = reinterpret_cast<LPSTR>(bytes_.data() + n * bytes);
            headers_[n].dwBufferLength = static_cast<DWORD>(bytes);
        }
    }
    WaveBuffers(const WaveBuffers&) = delete;
    WaveBuffers& operator=(const WaveBuffers&) = delete;

    std::size_t Count() const { return headers_.size(); }
    std::size_t Capacity() const { return Count() == 0 ? 0 : bytes_.size() / Count(); }
    WAVEHDR& Header(std::size_t index) { return headers_[index]; }
    std::uint8_t* Bytes(std::size_t index) { return bytes_.data() + index * Capacity(); }

    // In the device's queue: handed over and not yet returned done.
    bool Queued(std::size_t index) const { return queued_[index]; }
    void SetQueued(std::size_t index, bool queued) { queued_[index] = queued; }
    // A queued buffer that the device has returned.
    bool Returned(std::size_t index) const { return queued_[index] && (headers_[index].dwFlags & WHDR_DONE) != 0; }
    std::size_t QueuedCount() const {
        std::size_t count = 0;
        for (const bool queued : queued_) count += queued ? 1 : 0;
        return count;
    }

private:
    std::vector<WAVEHDR> headers_;
    std::vector<bool> queued_;
    std::vector<std::uint8_t> bytes_;
};

// A Windows event handle that is closed with its owner.
class EventHandle {
public:
    EventHandle() : handle_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventHandle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// WinMM's description of a format.
inline WAVEFORMATEX WaveFormatOf(const SoundFormat& sound) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(sound.Channels);
    format.nSamplesPerSec = sound.Rate;
    format.wBitsPerSample = static_cast<WORD>(sound.Bits);
    format.nBlockAlign = static_cast<WORD>(sound.FrameBytes());
    format.nAvgBytesPerSec = static_cast<DWORD>(sound.BytesPerSecond());
    return format;
}

}  // namespace zoka

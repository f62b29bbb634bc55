/*
 * Records from a WinMM input through a ring of buffers. The constructor queues all of them and
 * starts the device, which signals an event as it returns them; the collector thread then copies
 * the bytes out in ring order and queues each buffer again. The mutex guards the state shared
 * between that thread and the callers, who fetch the bytes with TakeRecorded. The run ends either
 * through Finish, which joins the thread before closing the device, or in the thread itself when
 * the device fails or stalls.
 */
#include "deck/win32/sound/wave_in_run.h"

#include <algorithm>

#include "deck/core/transport_device.h"
#include "deck/win32/sound/winmm_error.h"

namespace zoka {

namespace {

// 20 buffers of 50 ms: a second of room before the input overflows.
constexpr std::size_t kBufferCount = 20;
constexpr std::size_t kBufferMilliseconds = 50;
constexpr DWORD kWakeMilliseconds = 100;
// An input that returns no buffer for this long while it is not paused
// is taken as lost.
constexpr ULONGLONG kStallMilliseconds = 5000;

// At 44100 Hz, 50 ms are 2205 frames, which makes 8820 bytes in 16-bit stereo. The minimum of one
// frame keeps a buffer from being empty at rates below 20 Hz.
std::size_t BufferBytes(const SoundFormat& format) {
    const std::size_t frames = format.Rate * kBufferMilliseconds / 1000;
    return std::max<std::size_t>(frames, 1) * format.FrameBytes();
}

}  // namespace

WaveInRun::WaveInRun(const SoundFormat& format, std::function<void()> ended, unsigned device)
    : ended_(std::move(ended)), buffers_(kBufferCount, BufferBytes(format)) {
    if (wake_.Get() == nullptr) throw SoundDeviceError("The sound input can't be started: no event for its thread");
    WAVEFORMATEX wave = WaveFormatOf(format);
    const MMRESULT opened =
        ::waveInOpen(&in_, device, &wave, reinterpret_cast<DWORD_PTR>(wake_.Get()), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        in_ = nullptr;
        ThrowWaveInError("The sound input refused the recording", opened);
    }
    for (std::size_t n = 0; n < buffers_.Count(); ++n) {
        WAVEHDR& header = buffers_.Header(n);
        MMRESULT result = ::waveInPrepareHeader(in_, &header, sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR) result = ::waveInAddBuffer(in_, &header, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) {
            // The destructor does not run when a constructor throws, so the device has to be
            // closed here by hand.
            CloseDevice();
            ThrowWaveInError("The sound input refused the recording", result);
        }
        buffers_.SetQueued(n, true);
    }
    const MMRESULT started = ::waveInStart(in_);
    if (started != MMSYSERR_NOERROR) {
        CloseDevice();
        ThrowWaveInError("The sound input refused the recording", started);
    }
    // The stall clock starts now; left at 0, it would make the first check see the whole time
    // since the system started.
    lastReturn_ = ::GetTickCount64();
    collector_ = std::thread([this] { Collect(); });
}

WaveInRun::~WaveInRun() { Finish(); }

// Wakes on the device's event or after 100 ms, so a stall is noticed even when the device signals
// nothing.
void WaveInRun::Collect() {
    for (;;) {
        ::WaitForSingleObject(wake_.Get(), kWakeMilliseconds);
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        const bool taken = TakeReturnedBuffers(true);
        if (taken && !Stalled()) continue;
        // When a buffer was refused instead, TakeReturnedBuffers has already set the reason.
        if (taken) error_ = "The sound input stopped recording";
        CloseDevice();
        over_ = true;
        // The callback runs without the lock, so it may call Error or TakeRecorded. It must not
        // call Finish or destroy the run, as the thread would then join itself.
        lock.unlock();
        ended_();
        return;
    }
}

bool WaveInRun::TakeReturnedBuffers(bool handBack) {
    // Stops at the first buffer not yet returned, which keeps the bytes in recording order. The
    // count limits a call to one lap, since buffers handed back may fill again meanwhile.
    for (std::size_t count = 0; count < buffers_.Count() && buffers_.Returned(next_); ++count) {
        WAVEHDR& header = buffers_.Header(next_);
        const std::uint8_t* bytes = buffers_.Bytes(next_);
        arrived_.insert(arrived_.end(), bytes, bytes + header.dwBytesRecorded);
        recorded_ += header.dwBytesRecorded;
        buffers_.SetQueued(next_, false);
        lastReturn_ = ::GetTickCount64();
        if (handBack) {
            // Returned reads this flag, so it is cleared before the buffer counts as queued again.
            header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            header.dwBytesRecorded = 0;
            const MMRESULT result = ::waveInAddBuffer(in_, &header, sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR) {
                error_ = "The sound input failed: " + WaveInErrorText(result);
                return false;
            }
            buffers_.SetQueued(next_, true);
        }
        // After buffer 19 comes buffer 0.
        next_ = (next_ + 1) % buffers_.Count();
    }
    return true;
}

bool WaveInRun::Stalled() {
    // A pause keeps moving the clock on, so the time spent paused does not count as a stall after
    // Resume.
    if (paused_) lastReturn_ = ::GetTickCount64();
    return ::GetTickCount64() - lastReturn_ > kStallMilliseconds;
}

// May be called again, as the destructor does: the thread is then no longer joinable and the
// device already closed. The lock is released before the join because Collect needs it to see
// stopping_.
void WaveInRun::Finish() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::SetEvent(wake_.Get());
    if (collector_.joinable()) collector_.join();
    const std::lock_guard lock(mutex_);
    CloseDevice();
}

// Runs with the lock held, or before the thread exists. A null handle means the device is closed
// already.
void WaveInRun::CloseDevice() {
    if (in_ == nullptr) return;
    // Reset returns every buffer, the one being filled with what it holds.
    ::waveInReset(in_);
    // The bytes are taken before the headers are unprepared, and nothing is handed back to a
    // device about to close.
    TakeReturnedBuffers(false);
    for (std::size_t n = 0; n < buffers_.Count(); ++n) {
        ::waveInUnprepareHeader(in_, &buffers_.Header(n), sizeof(WAVEHDR));
        buffers_.SetQueued(n, false);
    }
    ::waveInClose(in_);
    in_ = nullptr;
}

void WaveInRun::Pause() {
    const std::lock_guard lock(mutex_);
    if (in_ == nullptr || paused_) return;
    const MMRESULT result = ::waveInStop(in_);
    if (result != MMSYSERR_NOERROR) ThrowWaveInError("The sound input can't pause", result);
    // Set only when the device agreed; after a refusal the stall clock keeps running.
    paused_ = true;
}

void WaveInRun::Resume() {
    const std::lock_guard lock(mutex_);
    if (in_ == nullptr || !paused_) return;
    const MMRESULT result = ::waveInStart(in_);
    if (result != MMSYSERR_NOERROR) ThrowWaveInError("The sound input can't go on", result);
    paused_ = false;
}

bool WaveInRun::Ended() const {
    const std::lock_guard lock(mutex_);
    return over_;
}

std::string WaveInRun::Error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

// Counts the bytes already taken too, as TakeRecorded does not lower it.
std::int64_t WaveInRun::Recorded() const {
    const std::lock_guard lock(mutex_);
    return recorded_;
}

void WaveInRun::TakeRecorded(std::vector<std::uint8_t>& to) {
    const std::lock_guard lock(mutex_);
    to.insert(to.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
}

}  // namespace zoka

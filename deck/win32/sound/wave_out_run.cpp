#include "deck/win32/sound/wave_out_run.h"

#include <algorithm>
#include <cstring>

#include "deck/core/transport_device.h"
#include "deck/win32/sound/winmm_error.h"

namespace zoka {

namespace {

// 20 buffers of 50 ms: a second queued, refilled twenty times a second.
constexpr std::size_t kBufferCount = 20;
constexpr std::size_t kBufferMilliseconds = 50;
// The thread looks at the run this often even when the device is silent,
// so a run whose device hangs still ends.
constexpr DWORD kWakeMilliseconds = 100;
// A device that plays nothing for this long while it is not paused is
// taken as lost: a sound card that was pulled out may leave its buffers
// queued for ever.
constexpr ULONGLONG kStallMilliseconds = 5000;

std::size_t BufferFrames(const SoundFormat& format) {
    return std::max<std::size_t>(format.Rate * kBufferMilliseconds / 1000, 1);
}

// 8-bit sound goes out as 16 bits: Wine's output fills the end of a run
// (and a STOP) with zero bytes, which in unsigned 8-bit sound are a
// full-scale click, not silence. The widening is exact.
SoundFormat OutputFormatFor(const SoundFormat& format) {
    SoundFormat output = format;
    output.Bits = 16;
    return output;
}

void Widen(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
    for (std::size_t n = 0; n < count; ++n) {
        const auto sample = static_cast<std::uint16_t>((from[n] - 128) * 256);
        to[2 * n] = static_cast<std::uint8_t>(sample & 0xFF);
        to[2 * n + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
}

}  // namespace

WaveOutRun::WaveOutRun(const SoundFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
                       std::function<void()> ended, unsigned device)
    : format_(format),
      output_(OutputFormatFor(format)),
      samples_(samples),
      total_(samples.size() + silenceLength),
      ended_(std::move(ended)),
      buffers_(kBufferCount, BufferFrames(format) * output_.FrameBytes()) {
    if (wake_.Get() == nullptr) throw SoundDeviceError("The sound output can't be started: no event for its thread");
    WAVEFORMATEX wave = WaveFormatOf(output_);
    const MMRESULT opened =
        ::waveOutOpen(&out_, device, &wave, reinterpret_cast<DWORD_PTR>(wake_.Get()), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        out_ = nullptr;
        ThrowWaveOutError("The sound output refused the playback", opened);
    }
    // The first second is queued before the device starts, so it never
    // starts on a buffer or two and runs dry.
    ::waveOutPause(out_);
    for (std::size_t n = 0; n < buffers_.Count(); ++n) {
        const MMRESULT prepared = ::waveOutPrepareHeader(out_, &buffers_.Header(n), sizeof(WAVEHDR));
        if (prepared != MMSYSERR_NOERROR) {
            CloseDevice();
            ThrowWaveOutError("The sound output refused the playback", prepared);
        }
    }
    if (!QueueFreeBuffers()) {
        const std::string error = error_;
        CloseDevice();
        throw SoundDeviceError(error);
    }
    const MMRESULT started = ::waveOutRestart(out_);
    if (started != MMSYSERR_NOERROR) {
        CloseDevice();
        ThrowWaveOutError("The sound output refused the playback", started);
    }
    feeder_ = std::thread([this] { Feed(); });
}

WaveOutRun::~WaveOutRun() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::SetEvent(wake_.Get());
    if (feeder_.joinable()) feeder_.join();
    const std::lock_guard lock(mutex_);
    CloseDevice();
}

void WaveOutRun::Feed() {
    for (;;) {
        ::WaitForSingleObject(wake_.Get(), kWakeMilliseconds);
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (!Service()) continue;
        CloseDevice();
        over_ = true;
        lock.unlock();
        ended_();
        return;
    }
}

bool WaveOutRun::Service() {
    for (std::size_t n = 0; n < buffers_.Count(); ++n) {
        if (buffers_.Returned(n)) buffers_.SetQueued(n, false);
    }
    // Every buffer back before the next sound was queued: the device ran
    // dry there. Silence after the samples running dry is no break.
    if (buffers_.QueuedCount() == 0 && written_ < samples_.size()) {
        gaps_.push_back(static_cast<std::int64_t>(written_));
    }
    if (!QueueFreeBuffers()) return true;
    if (buffers_.QueuedCount() == 0) return true;  // all played
    if (Stalled()) {
        error_ = "The sound output stopped playing";
        return true;
    }
    return false;
}

bool WaveOutRun::QueueFreeBuffers() {
    for (std::size_t n = 0; n < buffers_.Count() && written_ < total_; ++n) {
        if (buffers_.Queued(n)) continue;
        WAVEHDR& header = buffers_.Header(n);
        // In bytes of the file's samples, and in those of the output.
        const std::size_t length = std::min(BufferFrames(format_) * format_.FrameBytes(), total_ - written_);
        const std::size_t fromSamples = written_ < samples_.size() ? std::min(length, samples_.size() - written_) : 0;
        const std::size_t widening = output_.Bits / format_.Bits;
        std::uint8_t* bytes = buffers_.Bytes(n);
        if (widening == 2) {
            Widen(samples_.data() + written_, fromSamples, bytes);
        } else if (fromSamples > 0) {
            std::memcpy(bytes, samples_.data() + written_, fromSamples);
        }
        std::memset(bytes + fromSamples * widening, output_.Silence(), (length - fromSamples) * widening);
        header.dwBufferLength = static_cast<DWORD>(length * widening);
        header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
        const MMRESULT result = ::waveOutWrite(out_, &header, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) {
            error_ = "The sound output failed: " + WaveOutErrorText(result);
            return false;
        }
        buffers_.SetQueued(n, true);
        written_ += length;
    }
    return true;
}

bool WaveOutRun::Stalled() {
    const ULONGLONG now = ::GetTickCount64();
    const std::int64_t position = DevicePosition();
    if (paused_ || position != stallPosition_) {
        stallPosition_ = position;
        stallSince_ = now;
        return false;
    }
    return now - stallSince_ > kStallMilliseconds;
}

std::int64_t WaveOutRun::DevicePosition() const {
    if (out_ == nullptr) return played_;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (::waveOutGetPosition(out_, &time, sizeof(time)) != MMSYSERR_NOERROR) return played_;
    std::int64_t bytes = played_;
    switch (time.wType) {
        case TIME_BYTES:
            bytes = static_cast<std::int64_t>(time.u.cb / output_.FrameBytes() * format_.FrameBytes());
            break;
        case TIME_SAMPLES:
            bytes = static_cast<std::int64_t>(time.u.sample) * static_cast<std::int64_t>(format_.FrameBytes());
            break;
        case TIME_MS:
            bytes = static_cast<std::int64_t>(time.u.ms) * format_.Rate / 1000 *
                    static_cast<std::int64_t>(format_.FrameBytes());
            break;
        default: break;
    }
    played_ = std::max(played_, bytes);
    return played_;
}

void WaveOutRun::CloseDevice() {
    if (out_ == nullptr) return;
    DevicePosition();
    // Only a run cut short has anything queued to drop.
    if (buffers_.QueuedCount() > 0) ::waveOutReset(out_);
    for (std::size_t n = 0; n < buffers_.Count(); ++n) {
        ::waveOutUnprepareHeader(out_, &buffers_.Header(n), sizeof(WAVEHDR));
        buffers_.SetQueued(n, false);
    }
    ::waveOutClose(out_);
    out_ = nullptr;
}

void WaveOutRun::Pause() {
    const std::lock_guard lock(mutex_);
    if (out_ == nullptr || paused_) return;
    const MMRESULT result = ::waveOutPause(out_);
    if (result != MMSYSERR_NOERROR) ThrowWaveOutError("The sound output can't pause", result);
    paused_ = true;
}

void WaveOutRun::Resume() {
    const std::lock_guard lock(mutex_);
    if (out_ == nullptr || !paused_) return;
    const MMRESULT result = ::waveOutRestart(out_);
    if (result != MMSYSERR_NOERROR) ThrowWaveOutError("The sound output can't go on", result);
    paused_ = false;
}

bool WaveOutRun::Ended() const {
    const std::lock_guard lock(mutex_);
    return over_;
}

std::string WaveOutRun::Error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

std::int64_t WaveOutRun::Played() const {
    const std::lock_guard lock(mutex_);
    return DevicePosition();
}

std::vector<std::int64_t> WaveOutRun::TakeGaps() {
    const std::lock_guard lock(mutex_);
    std::vector<std::int64_t> gaps;
    gaps.swap(gaps_);
    return gaps;
}

}  // namespace zoka

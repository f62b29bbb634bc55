/*
 * Runs one playback or recording at a time on a blocking PulseAudio stream. Connect opens the
 * stream and resets the run's state, then Play or Record starts a worker thread that alone reads
 * or writes it until Stop has joined that thread. Progress and the end of the run pass to the
 * owner through atomics, while the pause flag, the error text and the recorded bytes share one
 * mutex.
 */
#include "deck/pulse_fallback.h"

#include <algorithm>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace zoka {

namespace {

constexpr char kClientName[] = "ZOKA";
constexpr char kStreamName[] = "Tape";
// What the server holds of a playback ahead of the speaker: enough to ride
// over a busy moment, short enough for the counter and PAUSE to follow the
// sound closely.
constexpr std::uint32_t kPlaybackHoldMilliseconds = 100;
// How much a recording hands over at a time, and a playback writes.
constexpr std::uint32_t kChunkMilliseconds = 20;

// The division comes before the frame size, so the result is whole frames: 20 ms at 11025 Hz is
// 220 frames, or 880 bytes at 4 bytes each. The product is taken in 64 bits so that it can't
// overflow.
std::uint32_t BytesFor(std::uint32_t milliseconds, std::uint32_t rate, std::size_t frameBytes) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * milliseconds / 1000 * frameBytes);
}

// Returns null on failure, with PulseAudio's code in `error`. Any depth but 8 bits is opened as
// signed 16-bit little-endian.
pa_simple* Open(const PulseFormat& format, bool recording, int& error) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.Bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = format.Rate;
    sampleFormat.channels = static_cast<std::uint8_t>(format.Channels);
    const std::size_t frameBytes = pa_frame_size(&sampleFormat);
    pa_buffer_attr attributes{};
    // In these attributes, -1 leaves the value to the server.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        recording ? static_cast<std::uint32_t>(-1) : BytesFor(kPlaybackHoldMilliseconds, format.Rate, frameBytes);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize =
        recording ? BytesFor(kChunkMilliseconds, format.Rate, frameBytes) : static_cast<std::uint32_t>(-1);
    return pa_simple_new(nullptr, kClientName, recording ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK, nullptr, kStreamName,
                         &sampleFormat, nullptr, &attributes, &error);
}

}  // namespace

bool PulseFallback::ServerAnswers() {
    int error = 0;
    pa_simple* probe = Open(PulseFormat{}, false, error);
    if (probe == nullptr) return false;
    pa_simple_free(probe);
    return true;
}

bool PulseFallback::Connect(const PulseFormat& format, bool recording, std::string& error) {
    // The old worker must be gone before the stream and the fields below are replaced, since it
    // reads them without the lock.
    Stop();
    int code = 0;
    stream_ = Open(format, recording, code);
    if (stream_ == nullptr) {
        error = pa_strerror(code);
        return false;
    }
    frameBytes_ = static_cast<std::size_t>(format.Bits / 8 * format.Channels);
    rate_ = format.Rate;
    ended_ = false;
    played_ = 0;
    const std::lock_guard lock(mutex_);
    paused_ = false;
    error_.clear();
    recorded_.clear();
    return true;
}

bool PulseFallback::Play(const PulseFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
                         std::uint8_t silence, std::string& error) {
    if (!Connect(format, false, error)) return false;
    worker_ = std::jthread(
        [this, samples, silenceLength, silence](std::stop_token stop) { Feed(stop, samples, silenceLength, silence); });
    return true;
}

bool PulseFallback::Record(const PulseFormat& format, std::string& error) {
    if (!Connect(format, true, error)) return false;
    worker_ = std::jthread([this](std::stop_token stop) { Read(stop); });
    return true;
}

void PulseFallback::Pause() {
    const std::lock_guard lock(mutex_);
    paused_ = true;
}

void PulseFallback::Resume() {
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}

void PulseFallback::Stop() {
    if (worker_.joinable()) {
        worker_.request_stop();
        // The join comes before the stream is freed, because the worker may still be inside a call
        // on it.
        worker_.join();
    }
    if (stream_ != nullptr) {
        int ignored = 0;
        pa_simple_flush(stream_, &ignored);
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
}

std::string PulseFallback::Error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

void PulseFallback::TakeRecorded(std::vector<std::uint8_t>& to) {
    // Copying and clearing under one lock means that no chunk is lost or handed over twice.
    const std::lock_guard lock(mutex_);
    to.insert(to.end(), recorded_.begin(), recorded_.end());
    recorded_.clear();
}

bool PulseFallback::WaitWhilePaused(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return resumed_.wait(lock, stop, [this] { return !paused_; });
}

void PulseFallback::Fail(int error) {
    {
        const std::lock_guard lock(mutex_);
        error_ = pa_strerror(error);
    }
    // Set after the text, so an owner that sees the run ended finds the reason in Error.
    ended_ = true;
}

void PulseFallback::Feed(std::stop_token stop, std::span<const std::uint8_t> samples, std::size_t silenceLength,
                         std::uint8_t silence) {
    const std::size_t chunk = BytesFor(kChunkMilliseconds, rate_, frameBytes_);
    const std::vector<std::uint8_t> quiet(chunk, silence);
    const std::size_t total = samples.size() + silenceLength;
    std::size_t written = 0;
    int error = 0;
    while (written < total) {
        if (!WaitWhilePaused(stop)) return;
        const bool inFile = written < samples.size();
        // A write never crosses from the samples into the silence. With a chunk of 882, 1000 bytes
        // of samples and 500 of silence go out as 882, 118 and 500.
        const std::size_t length = std::min(chunk, (inFile ? samples.size() : total) - written);
        const std::uint8_t* data = inFile ? samples.data() + written : quiet.data();
        if (pa_simple_write(stream_, data, length, &error) < 0) return Fail(error);
        written += length;
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        // Latency is in microseconds: 100000 at 44100 Hz and one byte a frame is 4410 bytes held,
        // so 8820 written count as 4410 played. An unknown latency counts as nothing held, and one
        // beyond what was written gives 0.
        const std::int64_t held = latency == static_cast<pa_usec_t>(-1)
                                      ? 0
                                      : static_cast<std::int64_t>(latency * rate_ / 1000000 * frameBytes_);
        played_ = std::max<std::int64_t>(static_cast<std::int64_t>(written) - held, 0);
    }
    // The last write returns while the server still holds sound, so the run counts as ended only
    // once that has drained.
    if (pa_simple_drain(stream_, &error) < 0) return Fail(error);
    played_ = static_cast<std::int64_t>(total);
    ended_ = true;
}

void PulseFallback::Read(std::stop_token stop) {
    std::vector<std::uint8_t> chunk(BytesFor(kChunkMilliseconds, rate_, frameBytes_));
    int error = 0;
    while (!stop.stop_requested()) {
        if (pa_simple_read(stream_, chunk.data(), chunk.size(), &error) < 0) return Fail(error);
        // Locked only after the blocking read, so Pause and TakeRecorded don't wait for sound to
        // come in. Reading goes on during a pause, which keeps old sound from piling up in the
        // stream.
        const std::lock_guard lock(mutex_);
        if (!paused_) recorded_.insert(recorded_.end(), chunk.begin(), chunk.end());
    }
}

}  // namespace zoka

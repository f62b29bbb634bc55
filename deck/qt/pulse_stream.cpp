/*
 * Plays or records raw samples through a PulseAudio server, on a loop thread of its own. Play and
 * Record set the lengths and call Start, which builds loop, context and stream and waits for the
 * server; after that, callbacks on the loop thread call Write or Read. Those callbacks run with
 * the loop's lock held, and Pause, Resume and the getters take the same lock before touching the
 * shared state. Fail and Drained both set ended_, and error_ tells a failure from a clean end.
 */
#include "deck/qt/pulse_stream.h"

#include <algorithm>
#include <cstring>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace zoka {

namespace {

constexpr char kClientName[] = "ZOKA";
constexpr char kStreamName[] = "Tape";
// What the server holds of a playback ahead of the speaker: enough that a
// busy machine cannot starve it.
constexpr std::uint32_t kQueuedMilliseconds = 1000;
// How much the server asks for at a time.
constexpr std::uint32_t kRequestMilliseconds = 100;
// Silence before the samples: the server may drop the very first sample
// of a stream as it joins the sound under way.
constexpr std::uint32_t kLeadSilenceMilliseconds = 20;
// How much a recording hands over at a time.
constexpr std::uint32_t kFragmentMilliseconds = 20;
// How long a server may take to answer a connection or a request.
constexpr pa_usec_t kAnswerMicroseconds = 5 * PA_USEC_PER_SEC;

// Divides before multiplying by the frame size, so the result is whole frames: 20 ms at 11025 Hz
// with 4-byte frames is 220 frames, 880 bytes.
std::uint32_t BytesFor(std::uint32_t milliseconds, std::uint32_t rate, std::size_t frameBytes) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * milliseconds / 1000 * frameBytes);
}

std::string ServerWords(pa_context* context) {
    return context == nullptr ? std::string("no connection") : pa_strerror(pa_context_errno(context));
}

}  // namespace

// Holds the loop's lock for a scope; without a loop it does nothing, so the getters also work
// after Stop. Callbacks must not use it: they already run under the lock, and PulseAudio forbids
// taking it on the loop thread.
class PulseStream::Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) {
        if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() {
        if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

namespace {

// Waits, with the loop locked, until `done` holds or the server has taken
// too long; true when it holds.
template <typename Done>
bool WaitUntil(pa_threaded_mainloop* loop, pa_context* context, Done done) {
    struct Timer {
        pa_threaded_mainloop* Loop;
        bool Expired = false;
    } timer{loop};
    // The wait below gives up the lock while it sleeps and wakes on any signal, so the condition
    // is tested again each time. The timer signals too, or a silent server would leave the caller
    // asleep.
    pa_time_event* event = pa_context_rttime_new(
        context, pa_rtclock_now() + kAnswerMicroseconds,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* waiting = static_cast<Timer*>(data);
            waiting->Expired = true;
            pa_threaded_mainloop_signal(waiting->Loop, 0);
        },
        &timer);
    while (!done() && !timer.Expired) pa_threaded_mainloop_wait(loop);
    if (event != nullptr) pa_threaded_mainloop_get_api(loop)->time_free(event);
    return done();
}

// Waits for a request to the server to be answered.
bool WaitFor(pa_threaded_mainloop* loop, pa_context* context, pa_operation* operation) {
    if (operation == nullptr) return false;
    // A lost connection ends the wait as well, instead of letting it run to the time limit.
    const bool answered = WaitUntil(loop, context, [&] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING ||
               !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    });
    // Cancelling makes sure the operation's callback is not called later, when the data it points
    // to on the caller's stack is gone.
    if (!answered || pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return answered && done;
}

// Connects `context` on `loop` (locked); the server's words in `error`
// when it can't.
bool ConnectContext(pa_threaded_mainloop* loop, pa_context* context, std::string& error) {
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = ServerWords(context);
        return false;
    }
    // Settled means ready or failed, so a true result still needs the state check below; false
    // means the time ran out.
    const bool settled = WaitUntil(loop, context, [&] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    error = settled ? ServerWords(context) : std::string("the sound server does not answer");
    return false;
}

}  // namespace

// Uses a short-lived PulseStream with a context but no stream, so ContextChanged merely wakes the
// waits here. On failure devices is empty and error is set; fallback is filled only on success.
bool PulseStream::ListDevices(bool inputs, std::vector<PulseDevice>& devices, std::string& fallback,
                              std::string& error) {
    devices.clear();
    fallback.clear();
    PulseStream query;
    query.loop_ = pa_threaded_mainloop_new();
    if (query.loop_ == nullptr || pa_threaded_mainloop_start(query.loop_) < 0) {
        error = "the sound system could not be started";
        return false;
    }
    const Lock lock(query.loop_);
    query.context_ = pa_context_new(pa_threaded_mainloop_get_api(query.loop_), kClientName);
    pa_context_set_state_callback(query.context_, ContextChanged, &query);
    if (!ConnectContext(query.loop_, query.context_, error)) return false;

    struct Found {
        pa_threaded_mainloop* Loop;
        bool Inputs;
        std::vector<PulseDevice>* Devices;
        std::string Default;
    } found{query.loop_, inputs, &devices, {}};
    // The default is asked for first, because the list of inputs is filtered by its name.
    pa_operation* server = pa_context_get_server_info(
        query.context_,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* into = static_cast<Found*>(data);
            const char* name =
                info == nullptr ? nullptr : into->Inputs ? info->default_source_name : info->default_sink_name;
            if (name != nullptr) into->Default = name;
            pa_threaded_mainloop_signal(into->Loop, 0);
        },
        &found);
    if (!WaitFor(query.loop_, query.context_, server)) {
        error = "the sound server does not say which devices it has";
        return false;
    }
    pa_operation* list = nullptr;
    if (inputs) {
        list = pa_context_get_source_info_list(
            query.context_,
            [](pa_context*, const pa_source_info* info, int last, void* data) {
                auto* into = static_cast<Found*>(data);
                if (last == 0 && info != nullptr) {
                    const std::string name = info->name != nullptr ? info->name : "";
                    // The monitor of an output hears what the computer
                    // plays, not the cable: listed only when it is the
                    // default input.
                    if (info->monitor_of_sink == PA_INVALID_INDEX || name == into->Default) {
                        into->Devices->push_back({name, info->description != nullptr ? info->description : name});
                    }
                }
                pa_threaded_mainloop_signal(into->Loop, 0);
            },
            &found);
    } else {
        list = pa_context_get_sink_info_list(
            query.context_,
            [](pa_context*, const pa_sink_info* info, int last, void* data) {
                auto* into = static_cast<Found*>(data);
                if (last == 0 && info != nullptr) {
                    const std::string name = info->name != nullptr ? info->name : "";
                    into->Devices->push_back({name, info->description != nullptr ? info->description : name});
                }
                pa_threaded_mainloop_signal(into->Loop, 0);
            },
            &found);
    }
    if (!WaitFor(query.loop_, query.context_, list)) {
        devices.clear();
        error = "the sound server does not say which devices it has";
        return false;
    }
    fallback = found.Default;
    return true;
}

// True only when the server answered and the name is not in its list; a failed query gives false,
// so an unreachable server is not mistaken for a missing device. An input monitor that is not the
// default counts as missing.
bool PulseStream::HasNoDevice(const std::string& name, bool input) {
    std::vector<PulseDevice> devices;
    std::string fallback;
    std::string error;
    if (!ListDevices(input, devices, fallback, error)) return false;
    return std::none_of(devices.begin(), devices.end(), [&](const PulseDevice& device) { return device.Name == name; });
}

// Only a view of the samples is kept, and Write copies from it on the loop thread, so the caller
// must keep the bytes alive and unchanged until Stop.
bool PulseStream::Play(const PulseFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
                       const std::string& device, std::string& error) {
    // Ends an earlier run first: its loop thread could still be reading samples_ and the lengths
    // set below.
    Stop();
    samples_ = samples;
    lead_ = BytesFor(kLeadSilenceMilliseconds, format.Rate, format.FrameBytes());
    total_ = lead_ + samples.size() + silenceLength;
    return Start(format, false, device, error);
}

// With no lead and nothing to write, Played stays at 0 for a recording.
bool PulseStream::Record(const PulseFormat& format, const std::string& device, std::string& error) {
    Stop();
    samples_ = {};
    lead_ = 0;
    total_ = 0;
    return Start(format, true, device, error);
}

// Expects Stop to have run: loop_ is null and no loop thread is at work, so the fields can be
// reset without a lock. When a step fails, everything is taken down again.
bool PulseStream::Start(const PulseFormat& format, bool recording, const std::string& device, std::string& error) {
    written_ = 0;
    played_ = 0;
    silence_ = format.Silence();
    answered_ = false;
    draining_ = false;
    ended_ = false;
    paused_ = false;
    error_.clear();
    recorded_.clear();
    gaps_.clear();

    pa_sample_spec sampleFormat{};
    sampleFormat.format = format.Bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = format.Rate;
    sampleFormat.channels = static_cast<std::uint8_t>(format.Channels);
    frameBytes_ = format.FrameBytes();
    rate_ = format.Rate;

    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
        error = "the sound system could not be started";
        Stop();
        return false;
    }
    {
        const Lock lock(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
        pa_context_set_state_callback(context_, ContextChanged, this);
        bool ready = ConnectContext(loop_, context_, error);
        answered_ = ready;
        if (ready) {
            stream_ = pa_stream_new(context_, kStreamName, &sampleFormat, nullptr);
            ready = stream_ != nullptr;
            if (!ready) error = ServerWords(context_);
        }
        if (ready) {
            pa_stream_set_state_callback(stream_, StreamChanged, this);
            pa_buffer_attr attributes{};
            // The largest 32-bit value leaves a field to the server's default; those that matter
            // are set below.
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            attributes.fragsize = static_cast<std::uint32_t>(-1);
            attributes.tlength = static_cast<std::uint32_t>(-1);
            attributes.prebuf = static_cast<std::uint32_t>(-1);
            attributes.minreq = static_cast<std::uint32_t>(-1);
            const char* name = device.empty() ? nullptr : device.c_str();
            // Lets Played ask for the time at any moment: the library refreshes its timing by
            // itself and estimates in between.
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                              PA_STREAM_AUTO_TIMING_UPDATE);
            int connected = 0;
            if (recording) {
                attributes.fragsize = BytesFor(kFragmentMilliseconds, rate_, frameBytes_);
                pa_stream_set_read_callback(stream_, Readable, this);
                connected = pa_stream_connect_record(
                    stream_, name, &attributes, static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY));
            } else {
                // At 44100 Hz with 2-byte frames the queue is 88200 bytes. A total of 20000 lowers
                // prebuf to 20000, so the stream starts once all of it is queued; a longer one
                // waits for 88200.
                attributes.tlength = BytesFor(kQueuedMilliseconds, rate_, frameBytes_);
                attributes.minreq = BytesFor(kRequestMilliseconds, rate_, frameBytes_);
                // A signal shorter than the queue starts all the same.
                attributes.prebuf = static_cast<std::uint32_t>(
                    std::max<std::size_t>(frameBytes_, std::min<std::size_t>(attributes.tlength, total_)));
                pa_stream_set_write_callback(stream_, Writable, this);
                pa_stream_set_underflow_callback(stream_, Underflow, this);
                connected = pa_stream_connect_playback(stream_, name, &attributes, flags, nullptr, nullptr);
            }
            ready = connected == 0 && WaitUntil(loop_, context_, [&] {
                        const pa_stream_state_t state = pa_stream_get_state(stream_);
                        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                    });
            if (ready && pa_stream_get_state(stream_) != PA_STREAM_READY) ready = false;
            if (!ready) error = connected == 0 && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
                                        pa_stream_get_state(stream_) == PA_STREAM_CREATING
                                    ? std::string("the sound server does not answer")
                                    : ServerWords(context_);
        }
        if (ready) return true;
    }
    // Placed after the block, so the lock is gone when Stop joins the loop thread.
    Stop();
    return false;
}

void PulseStream::Pause() {
    const Lock lock(loop_);
    if (stream_ == nullptr || paused_) return;
    paused_ = true;
    // The answer is not awaited, so the reference is dropped at once; that does not cancel the
    // request.
    if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
}

void PulseStream::Resume() {
    const Lock lock(loop_);
    if (stream_ == nullptr || !paused_) return;
    paused_ = false;
    if (pa_operation* uncork = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(uncork);
}

// Does nothing without a loop, so it may be called repeatedly. The error, gaps and recorded bytes
// stay and can still be fetched; Start clears them.
void PulseStream::Stop() {
    if (loop_ == nullptr) return;
    {
        const Lock lock(loop_);
        if (stream_ != nullptr) {
            // Callbacks go first, so that nothing taken down here calls back into this object.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
                pa_stream_disconnect(stream_);
            }
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // Stopping joins the loop thread, which needs the lock to finish, so this must come after the
    // scope above.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

bool PulseStream::Ended() const {
    const Lock lock(loop_);
    return ended_;
}

std::string PulseStream::Error() const {
    const Lock lock(loop_);
    return error_;
}

// Bytes of the signal heard so far, counting the silence at the end but not the lead. After a
// clean end it is the full length, whatever the clock last said.
std::int64_t PulseStream::Played() const {
    const Lock lock(loop_);
    if (ended_ && error_.empty()) return static_cast<std::int64_t>(total_ - lead_);
    if (stream_ == nullptr) return played_;
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream_, &time) == 0) {
        // A time of 1020000 microseconds at 44100 Hz is 44982 frames, or 89964 bytes at 2 per
        // frame; less a lead_ of 1764 that is 88200.
        const auto bytes = static_cast<std::int64_t>(time * rate_ / PA_USEC_PER_SEC * frameBytes_) -
                           static_cast<std::int64_t>(lead_);
        // Never falls below an earlier answer nor passes what was written. The inner min keeps the
        // unsigned difference from wrapping while the lead is still being written.
        played_ = std::clamp<std::int64_t>(bytes, played_, static_cast<std::int64_t>(written_ - std::min(written_, lead_)));
    }
    return played_;
}

// Appends to what the caller has and empties the store, so each byte is handed over once.
void PulseStream::TakeRecorded(std::vector<std::uint8_t>& to) {
    const Lock lock(loop_);
    to.insert(to.end(), recorded_.begin(), recorded_.end());
    recorded_.clear();
}

std::vector<std::int64_t> PulseStream::TakeGaps() {
    const Lock lock(loop_);
    std::vector<std::int64_t> gaps;
    gaps.swap(gaps_);
    return gaps;
}

// Runs on the loop thread with the lock held. Keeps the first error, and ignores one that follows
// a clean end.
void PulseStream::Fail(const std::string& error) {
    if (!ended_) {
        ended_ = true;
        error_ = error;
    }
    pa_threaded_mainloop_signal(loop_, 0);
}

// Queues at most the number of bytes the server asks for. With lead_ 1764, 1000 bytes of samples
// and 2000 of silence after them, a first block of 3000 gets 1764 of silence, 1000 of samples and
// 236 of silence.
void PulseStream::Write(std::size_t bytes) {
    while (bytes > 0 && written_ < total_) {
        void* buffer = nullptr;
        std::size_t length = std::min(bytes, total_ - written_);
        if (pa_stream_begin_write(stream_, &buffer, &length) < 0 || buffer == nullptr) {
            return Fail(ServerWords(context_));
        }
        // The library may offer a buffer of another size than asked, so the length is limited
        // again; the loop fetches the rest.
        length = std::min({length, bytes, total_ - written_});
        auto* out = static_cast<std::uint8_t*>(buffer);
        // Silence, the samples, silence.
        std::size_t done = 0;
        if (written_ < lead_) {
            done = std::min(length, lead_ - written_);
            std::memset(out, silence_, done);
        }
        // Wraps around when the block ends inside the lead, but done equals length then, so the
        // test below stops before at is used.
        const std::size_t at = written_ + done - lead_;
        if (done < length && at < samples_.size()) {
            const std::size_t count = std::min(length - done, samples_.size() - at);
            std::memcpy(out + done, samples_.data() + at, count);
            done += count;
        }
        std::memset(out + done, silence_, length - done);
        if (pa_stream_write(stream_, buffer, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return Fail(ServerWords(context_));
        }
        written_ += length;
        bytes -= length;
    }
    // Asked once, when everything is queued; Drained then ends the run after the server has played
    // it out.
    if (written_ >= total_ && !draining_) {
        draining_ = true;
        if (pa_operation* drain = pa_stream_drain(stream_, Drained, this)) pa_operation_unref(drain);
    }
}

void PulseStream::Read() {
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream_, &data, &length) < 0) return Fail(ServerWords(context_));
        if (length == 0) break;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // A hole the server could not fill keeps its length, in silence.
        if (bytes != nullptr) {
            recorded_.insert(recorded_.end(), bytes, bytes + length);
        } else {
            recorded_.insert(recorded_.end(), length, silence_);
        }
        // Moves on to the next fragment; without it the next peek would return the same one.
        pa_stream_drop(stream_);
    }
}

// While the context is still connecting there is no stream, and ConnectContext reports the failure
// itself, so only a connection lost later goes to Fail.
void PulseStream::ContextChanged(pa_context* context, void* self) {
    auto* run = static_cast<PulseStream*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && run->stream_ != nullptr) {
        run->Fail(ServerWords(context));
    }
    pa_threaded_mainloop_signal(run->loop_, 0);
}

void PulseStream::StreamChanged(pa_stream* stream, void* self) {
    auto* run = static_cast<PulseStream*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) run->Fail(ServerWords(run->context_));
    pa_threaded_mainloop_signal(run->loop_, 0);
}

void PulseStream::Writable(pa_stream*, std::size_t bytes, void* self) { static_cast<PulseStream*>(self)->Write(bytes); }

void PulseStream::Readable(pa_stream*, std::size_t, void* self) { static_cast<PulseStream*>(self)->Read(); }

void PulseStream::Underflow(pa_stream*, void* self) {
    auto* run = static_cast<PulseStream*>(self);
    // Once the signal is all queued, the silence after it may run out.
    if (run->written_ < run->lead_ + run->samples_.size()) {
        // With written_ 89964 and lead_ 1764 the gap is noted at 88200; one during the lead is
        // noted at 0.
        run->gaps_.push_back(static_cast<std::int64_t>(run->written_ - std::min(run->written_, run->lead_)));
    }
}

void PulseStream::Drained(pa_stream*, int success, void* self) {
    auto* run = static_cast<PulseStream*>(self);
    // error_ stays empty, which is how Played recognises a clean end.
    if (success != 0) run->ended_ = true;
    pa_threaded_mainloop_signal(run->loop_, 0);
}

}  // namespace zoka

// A sound run on PulseAudio (or PipeWire's PulseAudio server) through its
// asynchronous interface. Each run opens a connection of its own, so a
// server that came after the program, or came back after it went away, is
// found as it is now. The server's own thread feeds or reads the stream:
// a busy window never starves it. A playback keeps about a second of
// sound queued at the server; how far it is follows the sound the server
// has actually played, PAUSE corks the stream (nothing queued is lost) and
// STOP abandons the stream without waiting on the server, so it returns at
// once also when the server hangs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace zoka {

// The samples of a run: 8 or 16 bits, one or two channels.
struct PulseFormat {
    int Bits = 8;
    int Channels = 1;
    std::uint32_t Rate = 44100;

    std::size_t FrameBytes() const { return static_cast<std::size_t>(Bits / 8 * Channels); }
    // The byte that silence is made of: the centre of unsigned 8-bit
    // samples, zero for signed 16-bit ones.
    std::uint8_t Silence() const { return Bits == 8 ? 0x80 : 0; }
};

// A sound output (sink) or input (source) of the server.
struct PulseDevice {
    std::string Name;         // the server's name for it, kept in the settings
    std::string Description;  // what the user reads
};

class PulseStream {
public:
    PulseStream() = default;
    ~PulseStream() { Stop(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // The server's outputs (or inputs, without the monitors of its outputs),
    // and the name of its default one in `fallback`. False, with the
    // server's words in `error`, when it can't be reached.
    static bool ListDevices(bool inputs, std::vector<PulseDevice>& devices, std::string& fallback,
                            std::string& error);
    // True when the server answers and has no output (or input) of that name.
    static bool HasNoDevice(const std::string& name, bool input);

    // Plays `samples`, then `silenceLength` bytes of silence, on the
    // output named `device` (empty: the server's default). False, with the
    // server's words in `error`, when it can't be reached. The samples must
    // stay until Stop.
    bool Play(const PulseFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
              const std::string& device, std::string& error);
    // Records the input named `device` (empty: the default) until Stop.
    bool Record(const PulseFormat& format, const std::string& device, std::string& error);
    // Holds the stream where it is; Resume goes on from the same sample.
    void Pause();
    void Resume();
    // Ends the run at once: the stream is abandoned, not drained.
    void Stop();

    bool Running() const { return loop_ != nullptr; }
    // The last Play or Record reached the server, whether or not it then
    // took the stream.
    bool ServerAnswered() const { return answered_; }
    // The run ended by itself: the playback is through, or the server went
    // away (Error says why).
    bool Ended() const;
    std::string Error() const;
    // Bytes of the samples the server has played (the silence before them
    // not counted).
    std::int64_t Played() const;
    // Moves what was recorded since the last call to the end of `to`.
    void TakeRecorded(std::vector<std::uint8_t>& to);
    // Where in the samples the server ran out of sound to play, since the
    // last call: each a byte offset at which the sound was broken off.
    std::vector<std::int64_t> TakeGaps();

private:
    class Lock;
    bool Start(const PulseFormat& format, bool recording, const std::string& device, std::string& error);
    void Fail(const std::string& error);
    void Write(std::size_t bytes);
    void Read();

    static void ContextChanged(pa_context* context, void* self);
    static void StreamChanged(pa_stream* stream, void* self);
    static void Writable(pa_stream* stream, std::size_t bytes, void* self);
    static void Readable(pa_stream* stream, std::size_t bytes, void* self);
    static void Underflow(pa_stream* stream, void* self);
    static void Drained(pa_stream* stream, int success, void* self);

    // Everything below is read and written with the loop locked.
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::size_t frameBytes_ = 1;
    std::uint32_t rate_ = 44100;
    std::span<const std::uint8_t> samples_;
    std::size_t lead_ = 0;     // bytes of silence before the samples
    std::size_t total_ = 0;    // the silence before, the samples, the silence after
    std::size_t written_ = 0;  // bytes of them handed to the server
    std::uint8_t silence_ = 0x80;
    bool answered_ = false;
    bool draining_ = false;
    bool ended_ = false;
    bool paused_ = false;
    std::string error_;
    std::vector<std::uint8_t> recorded_;
    std::vector<std::int64_t> gaps_;
    mutable std::int64_t played_ = 0;  // the last count read, which never goes back
};

}  // namespace zoka

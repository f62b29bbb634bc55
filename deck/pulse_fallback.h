// A sound run straight on PulseAudio's simple interface. Qt 6.4 connects to
// the sound server when the program starts and tries again only once after
// losing it, so a server that came later, or came back later, stays out of
// its reach; each run here opens a connection of its own and finds the
// server as it is now. A worker thread feeds or reads the stream; the
// owner asks from its own thread how far the run is and whether it ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace zoka {

// The samples of a run: 8 or 16 bits, one or two channels.
struct PulseFormat {
    int Bits = 8;
    int Channels = 1;
    std::uint32_t Rate = 44100;
};

class PulseFallback {
public:
    PulseFallback() = default;
    ~PulseFallback() { Stop(); }
    PulseFallback(const PulseFallback&) = delete;
    PulseFallback& operator=(const PulseFallback&) = delete;

    // True when the sound server takes a connection now.
    static bool ServerAnswers();

    // Plays `samples`, then `silenceLength` bytes of `silence`, and waits
    // until the server has played them. False, with the server's words in
    // `error`, when it can't be reached. The samples must stay until Stop.
    bool Play(const PulseFormat& format, std::span<const std::uint8_t> samples, std::size_t silenceLength,
              std::uint8_t silence, std::string& error);
    // Records the server's default input until Stop.
    bool Record(const PulseFormat& format, std::string& error);
    // A paused playback sends nothing; a paused recording drops what comes
    // in, so that the sound of the pause is not recorded later.
    void Pause();
    void Resume();
    // Ends the run: the thread stops and the server drops what it still holds.
    void Stop();

    bool Running() const { return worker_.joinable(); }
    // The run ended by itself: the playback is through, or the server went
    // away (Error says why).
    bool Ended() const { return ended_; }
    std::string Error() const;
    // Bytes of the samples the server has played: those written less those
    // it still holds.
    std::int64_t Played() const { return played_; }
    // Moves what was recorded since the last call to the end of `to`.
    void TakeRecorded(std::vector<std::uint8_t>& to);

private:
    bool Connect(const PulseFormat& format, bool recording, std::string& error);
    void Feed(std::stop_token stop, std::span<const std::uint8_t> samples, std::size_t silenceLength,
              std::uint8_t silence);
    void Read(std::stop_token stop);
    // Waits while paused; false when the run is to stop.
    bool WaitWhilePaused(std::stop_token stop);
    void Fail(int error);

    pa_simple* stream_ = nullptr;
    std::size_t frameBytes_ = 1;
    std::uint32_t rate_ = 44100;
    std::jthread worker_;
    std::atomic<bool> ended_ = false;
    std::atomic<std::int64_t> played_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable_any resumed_;
    bool paused_ = false;
    std::string error_;
    std::vector<std::uint8_t> recorded_;
};

}  // namespace zoka

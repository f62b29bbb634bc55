// The recorder reading each block as it arrives: the deck's decoder runs
// over the recording on a thread of its own while the window hands it the
// samples recorded since it last looked, so the output box says whether a
// block was read a moment after its end, while the tape can still be wound
// back and the block recorded again. After STOP the whole recording is
// decoded as it always was; these lines only come sooner.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "signal/deck_decoder.h"

namespace zoka {

// The output box's line for block `n` of a recording, as the block check
// sees it and in the words of the recovery's lines: `....Block 1: header
// "HELLO", 1 of 1 chunks good`, `....Block 2: data, 6 of 6 chunks good`,
// or what is wrong with it and "rewind and record it again".
std::string LiveBlockLine(std::int32_t n, const GatheredBlock& block);

class LiveReader {
public:
    // What the deck's label shows while recording.
    struct Tally {
        std::int32_t Blocks = 0;
        std::int32_t Good = 0;
        // The file being recorded: the name of the last header block read
        // good, as the report lines show it; empty until there is one.
        std::string FileName;

        bool operator==(const Tally&) const = default;
    };

    // Starts the worker on a recording of nothing yet.
    LiveReader();
    // Stops the worker; samples it has not read yet are dropped.
    ~LiveReader();
    LiveReader(const LiveReader&) = delete;
    LiveReader& operator=(const LiveReader&) = delete;

    // The next samples of the recording, copied; returns without waiting
    // for them to be read. Ignored after Finish.
    void Feed(std::span<const std::uint8_t> samples);
    // Waits until every sample fed so far has been read.
    void CatchUp();
    // The recording ended: waits until everything fed has been read, then
    // closes its last cycle, so that a block whose end mark runs up to the
    // last sample gets its line too.
    void Finish();

    // The lines of the blocks read since the last call, in order.
    std::vector<std::string> TakeLines();
    Tally Blocks() const;

private:
    void Work(std::stop_token stop);
    bool Read(const GatheredBlock& block);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;  // a piece came, or the recording ended
    std::condition_variable idle_;      // the worker has read all it was given
    std::deque<std::vector<std::uint8_t>> pieces_;
    bool reading_ = false;  // the worker holds a piece it took from `pieces_`
    bool ending_ = false;   // Finish was called
    bool ended_ = false;    // the worker closed the recording
    std::vector<std::string> lines_;
    Tally tally_;
    // The worker's own: only it feeds the decoder, whose handler takes the lock.
    DeckDecoder decoder_;
    // Last, so that it starts after everything it uses and stops before it goes.
    std::jthread worker_;
};

}  // namespace zoka

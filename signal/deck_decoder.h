// The deck's decoder: one pass over a recording at 44100 samples per
// second, 8-bit unsigned, measuring each cycle between rising crossings of
// the centre line and classing it by its length in samples.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "format/bit_byte.h"

namespace zoka {

// 3 + 16 chunks of 259 bytes: the largest block the decoder gathers.
inline constexpr std::int32_t kMaxGatheredBlock = 4147;

enum class PeriodClass { None, OneBit, Lead, ZeroBit, Sync };
PeriodClass ClassifyPeriod(std::int32_t length);

struct GatheredBlock {
    std::span<const std::uint8_t> Bytes;
    bool Overflow = false;  // the block went on past kMaxGatheredBlock bytes, which were dropped
    // Samples from the start of the recording: where its lead-in began, and
    // where its end mark was read.
    std::int64_t StartSample = 0;
    std::int64_t EndSample = 0;
};

struct GatherResult {
    std::int32_t BlocksFound = 0;
    // Bytes of the last block when it began and never ended.
    std::int32_t UnfinishedBytes = 0;
    bool Stopped = false;  // the block handler asked to stop
};

// Receives each block in turn; returns false to stop.
using GatheredBlockHandler = std::function<bool(const GatheredBlock&)>;

// The decoder over a recording that arrives in pieces of any size: the
// blocks found, and the result, are those of the whole recording at once,
// so a long recording never has to be held in memory.
class DeckDecoder {
public:
    explicit DeckDecoder(GatheredBlockHandler onBlock);

    // The next samples of the recording; the span need not outlive the call.
    void Feed(std::span<const std::uint8_t> samples);
    // The recording ended: closes its last cycle and gives the result.
    GatherResult Finish();
    bool Stopped() const { return stopped_; }

private:
    enum class Phase { Gap, LeadIn, Payload, Trailer };

    void StartBlock(std::int64_t at);
    void Cycle(std::int64_t length, std::int64_t at);
    void EndBlock(std::int64_t at);

    GatheredBlockHandler onBlock_;
    std::unique_ptr<std::uint8_t[]> data_;
    // Positions count samples from the start of the recording.
    std::int64_t fed_ = 0;           // samples fed so far
    std::int64_t next_ = 0;          // the next sample to look at; past `fed_` during a skip
    std::int64_t lastCrossing_ = 0;  // where the cycle under way began
    int previous_ = 128;             // the last sample fed; the centre line before the first
    bool skipping_ = false;          // a block start skipped ahead, and the skip has not ended yet
    std::int32_t length_ = 0;
    BitByte bits_;
    int bitCount_ = 0;
    int endMarks_ = 0;
    Phase phase_ = Phase::Gap;
    bool overflow_ = false;
    bool inBlock_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    std::int32_t blocksFound_ = 0;
    std::int64_t blockStart_ = 0;  // where the block under way began
};

// Finds the blocks of a whole recording `samples`.
GatherResult GatherBlocks(std::span<const std::uint8_t> samples, const GatheredBlockHandler& onBlock);

}  // namespace zoka

#include "signal/deck_decoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>

#include "format/bit_byte.h"

namespace zoka {

namespace {

enum class Phase { Gap, LeadIn, Payload, Trailer };

constexpr std::int64_t kStartSkip = 5000;
constexpr int kStartFall = -5;  // a fall of 6 or more starts a block

// Index of the first rising crossing at or after j (s[k-1] < 128 <= s[k]),
// or count when there is none; j >= 1. Eight samples at a time: a crossing
// is a sample with its top bit set after one with it clear.
std::int64_t NextRisingCrossing(const std::uint8_t* s, std::int64_t j, std::int64_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
        for (; j + 8 <= count; j += 8) {
            std::uint64_t current = 0;
            std::uint64_t before = 0;
            std::memcpy(&current, s + j, 8);
            std::memcpy(&before, s + j - 1, 8);
            if (const std::uint64_t crossings = current & ~before & kTopBits; crossings != 0) {
                return j + std::countr_zero(crossings) / 8;
            }
        }
    }
    for (; j < count; ++j) {
        if (s[j - 1] < 128 && s[j] >= 128) return j;
    }
    return count;
}

// The cycles of one recording turned into blocks.
class Gatherer {
public:
    explicit Gatherer(const std::function<bool(const GatheredBlock&)>& onBlock)
        : onBlock_(onBlock), data_(std::make_unique_for_overwrite<std::uint8_t[]>(kMaxGatheredBlock)) {}

    // A block starts: bits left over from noise must not begin its first byte.
    void StartBlock() {
        phase_ = Phase::LeadIn;
        length_ = 0;
        bitCount_ = 0;
        overflow_ = false;
    }

    // A rising crossing closes a cycle of `length` samples.
    void Cycle(std::int32_t length) {
        const PeriodClass kind = ClassifyPeriod(length);
        switch (phase_) {
            case Phase::Gap: break;
            case Phase::LeadIn:
                if (kind == PeriodClass::Sync) phase_ = Phase::Payload;
                break;
            case Phase::Payload:
                if (kind == PeriodClass::OneBit || kind == PeriodClass::ZeroBit) {
                    bits_.Bits[bitCount_++] = kind == PeriodClass::OneBit ? 1 : 0;
                } else if (kind == PeriodClass::Lead) {
                    phase_ = Phase::Trailer;
                    endMarks_ = 1;
                }
                break;
            case Phase::Trailer:
                if (kind == PeriodClass::Lead) {
                    ++endMarks_;
                } else if (kind == PeriodClass::ZeroBit && endMarks_ == 4) {
                    EndBlock();
                    phase_ = Phase::Gap;
                }
                break;
        }
        if (bitCount_ == 8) {
            bits_.JoinBits();
            if (inBlock_ && length_ < kMaxGatheredBlock) {
                data_[static_cast<std::size_t>(length_++)] = static_cast<std::uint8_t>(bits_.CurrentByte);
            } else {
                overflow_ = true;
            }
            bitCount_ = 0;
        }
    }

    Phase CurrentPhase() const { return phase_; }
    void Begin() { inBlock_ = true; }
    bool Stopped() const { return stopped_; }

    GatherResult Result() const {
        GatherResult result;
        result.BlocksFound = blocksFound_;
        result.UnfinishedBytes = blocksFound_ == 0 ? length_ : 0;
        result.Stopped = stopped_;
        return result;
    }

private:
    void EndBlock() {
        ++blocksFound_;
        const GatheredBlock block{std::span(data_.get(), static_cast<std::size_t>(length_)), overflow_};
        if (!onBlock_(block)) stopped_ = true;
        // Bytes after the end of a block belong to no block.
        inBlock_ = false;
    }

    const std::function<bool(const GatheredBlock&)>& onBlock_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::int32_t length_ = 0;
    BitByte bits_;
    int bitCount_ = 0;
    int endMarks_ = 0;
    Phase phase_ = Phase::Gap;
    bool overflow_ = false;
    bool inBlock_ = false;
    bool stopped_ = false;
    std::int32_t blocksFound_ = 0;
};

}  // namespace

PeriodClass ClassifyPeriod(std::int32_t length) {
    if (length >= 14 && length <= 17) return PeriodClass::OneBit;
    if (length >= 18 && length <= 21) return PeriodClass::Lead;
    if (length >= 22 && length <= 26) return PeriodClass::ZeroBit;
    if (length >= 28 && length <= 32) return PeriodClass::Sync;
    return PeriodClass::None;
}

GatherResult GatherBlocks(std::span<const std::uint8_t> samples,
                          const std::function<bool(const GatheredBlock&)>& onBlock) {
    Gatherer gatherer(onBlock);
    const std::uint8_t* const s = samples.data();
    const auto count = static_cast<std::int64_t>(samples.size());
    constexpr int kBeforeFirst = 128;  // the sample before s[0]

    // The period counter of a cycle is the distance from the last rising
    // crossing; across the skip after a block start it grows by one only,
    // which moving `lastCrossing` along with the skip gives.
    std::int64_t j = 0;
    std::int64_t lastCrossing = 0;
    bool skippedPastEnd = false;
    while (j < count && !gatherer.Stopped()) {
        if (gatherer.CurrentPhase() == Phase::Gap) {
            // Between blocks only a start matters; crossings just restart
            // the period counter.
            for (; j < count; ++j) {
                const int before = j > 0 ? int{s[j - 1]} : kBeforeFirst;
                if (int{s[j]} - before < kStartFall) break;
                if (before < 128 && s[j] >= 128) lastCrossing = j;
            }
            if (j >= count) break;
            gatherer.StartBlock();
            gatherer.Begin();
            j += kStartSkip;
            lastCrossing += kStartSkip;
            if (j >= count) {
                skippedPastEnd = true;
                break;
            }
        }
        // Inside a block: on to the next rising crossing (j >= 1 here).
        j = NextRisingCrossing(s, j, count);
        if (j >= count) break;
        gatherer.Cycle(static_cast<std::int32_t>(std::min<std::int64_t>(j - lastCrossing, INT32_MAX)));
        lastCrossing = j;
        ++j;
    }
    // The end of the recording closes the last cycle, so a block whose end
    // mark runs up to the last sample is still found.
    if (!skippedPastEnd && !gatherer.Stopped()) {
        gatherer.Cycle(static_cast<std::int32_t>(std::min<std::int64_t>(count - lastCrossing, INT32_MAX)));
    }
    return gatherer.Result();
}

}  // namespace zoka

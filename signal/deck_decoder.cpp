#include "signal/deck_decoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zoka {

namespace {

constexpr std::int64_t kStartSkip = 5000;
constexpr int kStartFall = -5;  // a fall of 6 or more starts a block

// Index of the first rising crossing at or after j (s[k-1] < 128 <= s[k]),
// or count when there is none; j >= 1. Many samples at a time: a crossing
// is a sample with its top bit set after one with it clear.
std::int64_t NextRisingCrossing(const std::uint8_t* s, std::int64_t j, std::int64_t count) {
#if defined(__SSE2__)
    for (; j + 16 <= count; j += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j - 1));
        if (const auto crossings = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(before, current)));
            crossings != 0) {
            return j + std::countr_zero(crossings);
        }
    }
#endif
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

// Between blocks: index of the first block start at or after j (a fall of
// 6 or more from s[k-1] to s[k]), or count when there is none; j >= 1.
// `lastCrossing` moves to the last rising crossing before it, `base` being
// the position of s[0] in the recording. The long steady gaps between
// blocks go 16 samples at a time.
std::int64_t NextBlockStart(const std::uint8_t* s, std::int64_t j, std::int64_t count, std::int64_t base,
                            std::int64_t& lastCrossing) {
#if defined(__SSE2__)
    const __m128i largestStep = _mm_set1_epi8(-kStartFall);
    for (; j + 16 <= count; j += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j - 1));
        const __m128i beyond = _mm_subs_epu8(_mm_subs_epu8(before, current), largestStep);
        const auto falls =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128()))) ^ 0xFFFFu;
        auto crossings = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(before, current)));
        if (falls != 0) crossings &= (1u << std::countr_zero(falls)) - 1;
        if (crossings != 0) lastCrossing = base + j + (31 - std::countl_zero(crossings));
        if (falls != 0) return j + std::countr_zero(falls);
    }
#endif
    for (; j < count; ++j) {
        if (int{s[j]} - int{s[j - 1]} < kStartFall) return j;
        if (s[j - 1] < 128 && s[j] >= 128) lastCrossing = base + j;
    }
    return count;
}

}  // namespace

PeriodClass ClassifyPeriod(std::int32_t length) {
    if (length >= 14 && length <= 17) return PeriodClass::OneBit;
    if (length >= 18 && length <= 21) return PeriodClass::Lead;
    if (length >= 22 && length <= 26) return PeriodClass::ZeroBit;
    if (length >= 28 && length <= 32) return PeriodClass::Sync;
    return PeriodClass::None;
}

DeckDecoder::DeckDecoder(GatheredBlockHandler onBlock)
    : onBlock_(std::move(onBlock)), data_(std::make_unique_for_overwrite<std::uint8_t[]>(kMaxGatheredBlock)) {}

// A block starts: bits left over from noise must not begin its first byte.
void DeckDecoder::StartBlock(std::int64_t at) {
    blockStart_ = at;
    phase_ = Phase::LeadIn;
    length_ = 0;
    bitCount_ = 0;
    overflow_ = false;
    inBlock_ = true;
}

// A rising crossing (or the end of the recording) closes a cycle of
// `length` samples, at sample `at`.
void DeckDecoder::Cycle(std::int64_t length, std::int64_t at) {
    const PeriodClass kind = ClassifyPeriod(static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)));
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
                EndBlock(at);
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

void DeckDecoder::EndBlock(std::int64_t at) {
    ++blocksFound_;
    const GatheredBlock block{std::span(data_.get(), static_cast<std::size_t>(length_)), overflow_, blockStart_, at};
    if (!onBlock_(block)) stopped_ = true;
    // Bytes after the end of a block belong to no block.
    inBlock_ = false;
}

void DeckDecoder::Feed(std::span<const std::uint8_t> samples) {
    if (samples.empty() || stopped_ || finished_) return;
    const std::uint8_t* const s = samples.data();
    const std::int64_t base = fed_;
    const auto count = static_cast<std::int64_t>(samples.size());

    // i is the next sample to look at, counted from the start of this
    // piece; s[i - 1] is `previous_` when i is 0. The period counter of a
    // cycle is the distance from the last rising crossing; across the skip
    // after a block start it grows by one only, which moving `lastCrossing_`
    // along with the skip gives.
    std::int64_t i = next_ - base;
    while (i < count && !stopped_) {
        skipping_ = false;
        if (phase_ == Phase::Gap) {
            // Between blocks only a start matters; crossings just restart
            // the period counter.
            if (i == 0 && int{s[0]} - previous_ >= kStartFall) {
                if (previous_ < 128 && s[0] >= 128) lastCrossing_ = base;
                i = 1;
            }
            if (i > 0) i = NextBlockStart(s, i, count, base, lastCrossing_);
            if (i >= count) break;
            StartBlock(base + i);
            i += kStartSkip;
            lastCrossing_ += kStartSkip;
            skipping_ = true;
            continue;
        }
        // Inside a block: on to the next rising crossing.
        if (i > 0) {
            i = NextRisingCrossing(s, i, count);
        } else if (!(previous_ < 128 && s[0] >= 128)) {
            i = NextRisingCrossing(s, 1, count);
        }
        if (i >= count) break;
        Cycle(base + i - lastCrossing_, base + i);
        lastCrossing_ = base + i;
        ++i;
    }
    // Past this piece only when a skip runs on into the next.
    next_ = base + std::max(i, count);
    fed_ = base + count;
    previous_ = s[count - 1];
}

GatherResult DeckDecoder::Finish() {
    if (!finished_) {
        finished_ = true;
        // The end of the recording closes the last cycle, so a block whose
        // end mark runs up to the last sample is still found; a recording
        // that ends inside the skip after a block start has no such cycle.
        if (!skipping_ && !stopped_) Cycle(fed_ - lastCrossing_, fed_);
    }
    GatherResult result;
    result.BlocksFound = blocksFound_;
    // A block that began after the last one ended and never ended itself is
    // said, so that it is never lost without a word.
    result.UnfinishedBytes = inBlock_ ? length_ : 0;
    result.Stopped = stopped_;
    return result;
}

GatherResult GatherBlocks(std::span<const std::uint8_t> samples, const GatheredBlockHandler& onBlock) {
    DeckDecoder decoder(onBlock);
    decoder.Feed(samples);
    return decoder.Finish();
}

}  // namespace zoka

// The deck's decoder: one pass over a recording at 44100 samples per
// second, 8-bit unsigned, measuring each cycle between rising crossings of
// the centre line and classing it by its length in samples.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zoka {

// 3 + 16 chunks of 259 bytes: the largest block the decoder gathers.
inline constexpr std::int32_t kMaxGatheredBlock = 4147;

enum class PeriodClass { None, OneBit, Lead, ZeroBit, Sync };
PeriodClass ClassifyPeriod(std::int32_t length);

struct GatheredBlock {
    std::span<const std::uint8_t> Bytes;
    bool Overflow = false;  // the block went on past kMaxGatheredBlock bytes, which were dropped
};

struct GatherResult {
    std::int32_t BlocksFound = 0;
    // Bytes of a block that began and never ended; 0 once a block was found.
    std::int32_t UnfinishedBytes = 0;
    bool Stopped = false;  // the block handler asked to stop
};

// Finds the blocks of `samples`; `onBlock` receives each block in turn and
// returns false to stop.
GatherResult GatherBlocks(std::span<const std::uint8_t> samples,
                          const std::function<bool(const GatheredBlock&)>& onBlock);

}  // namespace zoka

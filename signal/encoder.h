// The playback signal: each tape block as square-wave cycles at 44100
// samples per second, 8-bit unsigned, 151 high and 104 low.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zoka {

enum class TapeSpeed { Half, Normal, Max };

// Cycle lengths in samples at 44100 samples per second.
struct CycleLengths {
    std::int32_t Lead, Sync, Zero, One;
};
CycleLengths CycleLengthsFor(TapeSpeed speed);

inline constexpr std::int32_t kLeadCycles = 5000;
inline constexpr std::int32_t kGapSamples = 100000;
inline constexpr std::int32_t kEndLeadCycles = 4;
inline constexpr std::uint8_t kHighLevel = 151;
inline constexpr std::uint8_t kLowLevel = 104;

// Samples of one block's signal when every bit is a 0-bit: the most any
// block of `bytes` bytes takes.
std::int64_t WorstCaseBlockSamples(const CycleLengths& lengths, std::int64_t bytes, bool withGap);

// Samples of the signal EncodeBlock writes for `block`, counted from its
// bits without building it: where each block of a tape starts (the gap
// before it included) is known before any sample is written.
std::int64_t BlockSignalSamples(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths);

// Samples EncodeBlockInto needs for a block of `bytes` bytes: the worst
// case and the room past the signal it writes whole template cycles into.
std::size_t EncodeRoom(const CycleLengths& lengths, std::int64_t bytes, bool withGap);

// The signal of one block, into `samples` (replaced): the gap before it
// when `withGap` (every block but the first), 5000 lead cycles, the sync,
// one cycle per bit (least significant first) and the end mark. `perByte`,
// when given, runs before each byte is encoded, so a caller can keep its
// window alive during a long build.
void EncodeBlock(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths,
                 std::vector<std::uint8_t>& samples, const std::function<void()>& perByte = {});

// The same signal into `out`, which holds at least EncodeRoom samples whose
// values do not matter (a buffer need not be cleared or filled first);
// returns the number of samples of the signal at the start of `out`.
std::size_t EncodeBlockInto(std::span<const std::uint8_t> block, bool withGap, const CycleLengths& lengths,
                            std::span<std::uint8_t> out, const std::function<void()>& perByte = {});

}  // namespace zoka

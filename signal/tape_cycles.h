// What every stage of the robust decoder knows about the tape's cycles: the
// lengths of the cycles relative to the lead cycle, the time constants of
// the front end, the settings of each pass, and the histogram of cycle
// lengths that the recovery report shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "signal/robust_decoder.h"

namespace zoka::robust {

// The lead cycle at Normal speed: 18 samples at 44100 samples per second.
inline constexpr double kNormalLeadSeconds = 18.0 / 44100.0;
// Before a lead-in is found the front end is set for the shortest lead
// cycle expected: Max speed on a tape running a quarter fast.
inline constexpr double kShortestLeadSeconds = 15.0 / 44100.0 / 1.25;
// The longest lead half cycle a lead-in may have.
inline constexpr double kMaxLeadHalfSeconds = 1.5e-3;

// A pause this long (in lead cycles) after the last edge ends a block;
// a shorter one is a dropout, after which the bit timing picks up again.
inline constexpr double kEndPause = 3.0;
// How fast the two cycle lengths follow the tape.
inline constexpr double kLengthFollow = 1.0 / 16;
// Two blocks whose syncs lie closer than this are versions of one block.
inline constexpr double kSameBlockSeconds = 1.0;

// Relative cycle lengths (to the lead cycle) of the two families of speeds:
// Half and Normal (sync 30/18) and Max (sync 23/15).
struct CycleRatios {
    double One, Zero;
};
inline constexpr CycleRatios kNormalRatios{14.0 / 18.0, 22.0 / 18.0};
inline constexpr CycleRatios kMaxRatios{11.0 / 15.0, 17.0 / 15.0};
inline constexpr double kSyncRatioBetweenFamilies = (30.0 / 18.0 + 23.0 / 15.0) / 2;

inline CycleRatios RatiosFor(double syncRatio) {
    return syncRatio >= kSyncRatioBetweenFamilies ? kNormalRatios : kMaxRatios;
}

// How one pass reads the signal.
struct DecoderSettings {
    double Smoothing;   // time constant of the smoothing filter, in lead cycles
    double Hysteresis;  // half the width of the edge band, as a fraction of the amplitude
    double SyncCycle;   // two halves at least this long together (in lead cycles) are the sync
    bool Clicks;        // clicks are taken out first (costs a little in heavy noise)
    // How fast the band left by a louder signal shrinks, in lead cycles: slow
    // keeps it steady in noise, fast reads on through a dropout where the
    // signal only fell to a few percent.
    double LevelLeak = 25.0;
};

// The settings of the first pass, then those tried on blocks that fail.
inline constexpr DecoderSettings kSettings[] = {
    {1.0 / 16, 0.15, 1.42, false},  // first pass
    {1.0 / 6, 0.30, 1.42, false},   // heavier smoothing and a wider band against noise
    {0.0, 0.10, 1.42, true},        // no smoothing, narrow band: weak or dull edges; clicks
    {1.0 / 10, 0.20, 1.37, false},  // a sync that came out short
    {1.0 / 10, 0.40, 1.48, false},  // a sync that came out long, wide band against hum
    {1.0 / 16, 0.15, 1.42, false, 1.5},  // the first pass's, following the level down into a dropout
};

inline constexpr double kNever = std::numeric_limits<double>::infinity();

// Counts a cycle of `cycleSamples` samples into `histogram`, when there is one.
inline void CountCycle(CycleHistogram* histogram, double sampleRate, double cycleSamples) {
    if (histogram == nullptr) return;
    const double microseconds = cycleSamples / sampleRate * 1e6;
    if (!(microseconds >= 0)) return;
    const auto bin = static_cast<std::size_t>(
        std::min(microseconds / kHistogramBinMicroseconds, static_cast<double>(kHistogramBins - 1)));
    ++(*histogram)[bin];
}

}  // namespace zoka::robust

#include "signal/block_finder.h"

#include <algorithm>
#include <cmath>

namespace zoka::robust {

namespace {

// A steady tone counts as a lead-in when its half cycles lie in this range.
constexpr double kMinLeadHalfSeconds = 90e-6;
// Half cycles of a steady tone before it counts as a lead-in (the encoder
// writes 10000).
constexpr std::int32_t kLeadInHalves = 64;
// Lead cycles after a sync that show it was noise in the lead-in.
constexpr std::size_t kLeadAfterFalseSync = 20;
// Odd half cycles in a row that end a lead-in without a sync.
constexpr std::int32_t kMaxOddHalves = 48;
// A lead-in's halves of one polarity this much longer than a half of its
// cycle are a duty cycle other than a half.
constexpr double kLeastDutyShift = 0.04;

}  // namespace

BlockFinder::BlockFinder(double sampleRate, double syncCycle, CycleHistogram* histogram)
    : rate_(sampleRate),
      syncCycle_(syncCycle),
      minLeadHalf_(kMinLeadHalfSeconds * sampleRate),
      maxLeadHalf_(kMaxLeadHalfSeconds * sampleRate),
      histogram_(histogram) {}

BlockFinder::Found BlockFinder::Half(const HalfCycle& half, const EdgeFinder& signal) {
    switch (phase_) {
        case Phase::Search: return Search(half.Start, half.Length);
        case Phase::LeadIn: return LeadIn(half.Start, half.Length, half.High, signal);
        case Phase::Data: break;
    }
    return Found::Nothing;
}

void BlockFinder::Finish(double now) {
    if (phase_ == Phase::LeadIn) orphans_.push_back({runStart_, now, steady_ * meanHalf_});
    phase_ = Phase::Search;
}

// A steady tone: each value within 30 % of the mean of those before it.
// True once it has held long enough within [low, high].
bool BlockFinder::ToneRun::Step(double value, double at, double low, double high) {
    if (Count > 0 && std::abs(value - Mean) <= 0.3 * Mean) {
        ++Count;
        Mean += (value - Mean) / std::min(Count, 32);
        return Count >= kLeadInHalves && Mean >= low && Mean <= high;
    }
    if (value >= low && value <= high) {
        Count = 1;
        Mean = value;
        Start = at;
    } else {
        Count = 0;
    }
    return false;
}

// The tone is measured in halves and also in whole cycles (each half with
// the one before it), so a signal whose halves are unequal (a duty cycle
// other than a half) is a steady tone too.
BlockFinder::Found BlockFinder::Search(double start, double length) {
    // A cycle pairs this half with the one just before it in the search; the
    // first half after a start or a block has none, and pairing it with a
    // half of long before would date a lead-in from there.
    const bool paired = searchHalf_ > 0;
    const double cycle = length + searchHalf_;
    const double cycleStart = searchHalfStart_;
    searchHalf_ = length;
    searchHalfStart_ = start;
    const bool halves = halfRun_.Step(length, start, minLeadHalf_, maxLeadHalf_);
    const bool cycles = paired && cycleRun_.Step(cycle, cycleStart, 2 * minLeadHalf_, 2 * maxLeadHalf_);
    if (!halves && !cycles) return Found::Nothing;
    phase_ = Phase::LeadIn;
    meanHalf_ = halves ? halfRun_.Mean : cycleRun_.Mean / 2;
    meanHigh_ = meanHalf_;
    meanLow_ = meanHalf_;
    runStart_ = halves ? halfRun_.Start : cycleRun_.Start;
    odd_ = 0;
    steady_ = kLeadInHalves;
    previousHalf_ = length;
    pairHalf_ = 0;
    return Found::LeadIn;
}

bool BlockFinder::IsSync(double first, double second, double lead) const {
    const double pair = first + second;
    return pair >= syncCycle_ * lead && pair <= 2.4 * lead && first >= 0.25 * lead && second >= 0.25 * lead;
}

// A sync's first half lasts past where a lead cycle's first half ends, and
// its second half past where the next lead cycle would begin: two halves of
// the lead-in that noise made long have neither. The signal is integrated
// over both stretches from `syncAt`, whose half has the polarity
// `startsHigh`.
bool BlockFinder::SyncShape(double syncAt, double lead, bool startsHigh, const EdgeFinder& signal) const {
    auto integral = [&](double from, double to) { return signal.Integral(syncAt + from * lead, syncAt + to * lead); };
    // With halves of equal length: from 0.55 to 0.7 and from 1.05 to 1.4.
    const double first = FirstShare(startsHigh);
    const double shape = integral(1.1 * first, 1.4 * first) - integral(1 + 0.1 * first, 1 + 0.8 * first);
    return (startsHigh ? shape : -shape) > 0;
}

BlockFinder::Found BlockFinder::LeadIn(double start, double length, bool high, const EdgeFinder& signal) {
    const double lead = 2 * meanHalf_;
    if (IsSync(previousHalf_, length, lead) && SyncShape(start - previousHalf_, lead, !high, signal)) {
        phase_ = Phase::Data;
        leadCycle_ = lead;
        leadAfterSync_ = true;
        // The sync's first half has the polarity every cycle starts with.
        return StartBlock(start - previousHalf_, previousHalf_ + length, length, !high);
    }
    if (std::abs(length - meanHalf_) <= 0.35 * meanHalf_) {
        meanHalf_ += (length - meanHalf_) / 32;
        double& polarityMean = high ? meanHigh_ : meanLow_;
        polarityMean += (length - polarityMean) / 64;
        odd_ = 0;
        // Data after a lost stretch can pass for a lead-in a while; only a
        // lead-in's own tone keeps this close.
        if (std::abs(previousHalf_ + length - 2 * meanHalf_) <= 0.3 * meanHalf_ &&
            std::abs(length - halfBefore_) <= 0.1 * meanHalf_) {
            ++steady_;
        }
        if (pairHalf_ > 0) {
            CountCycle(histogram_, rate_, pairHalf_ + length);
            pairHalf_ = 0;
        } else {
            pairHalf_ = length;
        }
    } else if (length > 4 * meanHalf_ || ++odd_ > kMaxOddHalves) {
        orphans_.push_back({runStart_, start, steady_ * meanHalf_});
        Restart();
        return Found::NoBlock;
    } else {
        pairHalf_ = 0;
    }
    halfBefore_ = previousHalf_;
    previousHalf_ = length;
    return Found::Nothing;
}

// A lead-in whose halves differ (a duty cycle other than a half) has cycles
// whose first half, of the polarity `startsHigh`, is as much shorter or
// longer; a small difference is noise.
double BlockFinder::FirstShare(bool startsHigh) const {
    const double share = (startsHigh ? meanHigh_ : meanLow_) / (meanHigh_ + meanLow_);
    if (!(std::abs(share - 0.5) >= kLeastDutyShift)) return 0.5;
    return std::clamp(share, 0.3, 0.7);
}

BlockFinder::Found BlockFinder::StartBlock(double syncAt, double syncCycle, double secondHalf, bool startsHigh) {
    sync_ = SyncFound{syncAt, syncCycle, secondHalf, startsHigh, leadCycle_, FirstShare(startsHigh)};
    return Found::Sync;
}

void BlockFinder::BackToLeadIn(std::span<const HalfCycle> halves, bool newRun) {
    double sum = 0, high = 0, low = 0;
    std::size_t highs = 0;
    for (const HalfCycle& half : halves) {
        sum += half.Length;
        (half.High ? high : low) += half.Length;
        highs += half.High ? 1 : 0;
    }
    const double count = static_cast<double>(halves.size());
    phase_ = Phase::LeadIn;
    meanHalf_ = sum / count;
    meanHigh_ = highs > 0 ? high / static_cast<double>(highs) : meanHalf_;
    meanLow_ = highs < halves.size() ? low / (count - static_cast<double>(highs)) : meanHalf_;
    if (newRun) {
        runStart_ = halves.front().Start;
        steady_ = static_cast<std::int32_t>(halves.size());
    }
    halfBefore_ = halves.size() > 1 ? halves[halves.size() - 2].Length : 0;
    previousHalf_ = halves.back().Length;
    pairHalf_ = 0;
    odd_ = 0;
}

BlockFinder::Found BlockFinder::BlockHalf(const HalfCycle& half, std::span<const float> halves, bool cycleStartsHigh,
                                          const EdgeFinder& signal) {
    if (!leadAfterSync_) return Found::Nothing;
    const double start = half.Start;
    const double length = half.Length;
    const std::size_t n = halves.size();
    if (n < 3) return Found::Nothing;
    const double previous = halves[n - 2];
    // Halves at odd places after the first sync have the polarity that
    // cycles start with.
    const bool startsHigh = (n - 2) % 2 == 1 ? cycleStartsHigh : !cycleStartsHigh;
    if (IsSync(previous, length, leadCycle_) && SyncShape(start - previous, leadCycle_, startsHigh, signal)) {
        return StartBlock(start - previous, previous + length, length, startsHigh);
    }
    if (std::abs(previous + length - leadCycle_) > 0.1 * leadCycle_) {
        leadAfterSync_ = false;
    } else if (n > 2 * kLeadAfterFalseSync) {
        phase_ = Phase::LeadIn;
        previousHalf_ = length;
        pairHalf_ = 0;
        odd_ = 0;
        return Found::LeadInAgain;
    }
    return Found::Nothing;
}

}  // namespace zoka::robust

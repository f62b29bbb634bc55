#include "signal/bit_decider.h"

#include <cmath>

namespace zoka::robust {

namespace {

// The longest block kept; a train of cycles beyond it is cut.
constexpr std::size_t kMaxBlockBytes = 65536;
constexpr std::size_t kMaxDataCycles = 8 * kMaxBlockBytes + 32;

// How far (in one-bit cycles) from where a cycle should end its edge is
// looked for, and how much a found edge moves the estimate.
constexpr double kEdgeSearch = 0.35;
constexpr double kEdgePull = 0.5;
// Half the window (in lead cycles) around where a cycle should end over
// which the signal shows where it does: no half of a data cycle with equal
// halves is shorter than twice that.
constexpr double kTimingWindow = 0.2;
// How near (in lead cycles) the edge and the signal must put the end of a
// cycle to be averaged.
constexpr double kTimingAgreement = 0.1;
// An edge this near (in lead cycles) to where the cycle should end is taken
// as it is.
constexpr double kTimingCheck = 0.03;

}  // namespace

void BitDecider::Start(const SyncFound& sync, double lastEdge) {
    train_.SyncAt = sync.At;
    train_.SyncCycle = sync.Cycle;
    train_.LeadCycle = sync.LeadCycle;
    train_.StartsHigh = sync.StartsHigh;
    firstShare_ = sync.FirstShare;
    equalHalves_ = std::abs(firstShare_ - 0.5) < 1e-9;
    train_.Halves.assign(1, static_cast<float>(sync.SecondHalf));
    train_.Bits.clear();
    train_.CycleStarts.clear();
    train_.Gaps.clear();
    cycleEdges_.clear();
    edgeCursor_ = 0;
    // The cycles measured after a sync that proved to be noise in the
    // lead-in stay: they count in the histogram with the block.
    //
    // Between the lengths of both families: a sync measured on a few noisy
    // samples can't tell them apart, and the lengths follow the cycles
    // within a few bits.
    oneLength_ = (kNormalRatios.One + kMaxRatios.One) / 2 * train_.LeadCycle;
    zeroLength_ = (kNormalRatios.Zero + kMaxRatios.Zero) / 2 * train_.LeadCycle;
    const CycleRatios ratios = RatiosFor(train_.SyncCycle / train_.LeadCycle);
    ratioSum_ = ratios.One + ratios.Zero;
    currentLead_ = (oneLength_ + zeroLength_) / ratioSum_;
    nextCycle_ = sync.At + sync.Cycle;
    nextTimeout_ = lastEdge + kEndPause * train_.LeadCycle;
}

bool BitDecider::DecideCycle(const EdgeFinder& signal) {
    const double start = nextCycle_;
    const double one = oneLength_;
    const double zero = zeroLength_;
    // Integrated where the two bits differ: after the first half of a
    // one-bit cycle a one is already in its second half while a zero is
    // still in its first; after a whole one-bit cycle the next cycle has
    // begun while a zero is in its second half.
    auto integral = [&](double from, double to) { return signal.Integral(start + from, start + to); };
    const double polarity = train_.StartsHigh ? 1.0 : -1.0;
    const double first = firstShare_;
    const bool isOne =
        polarity * (integral(one, std::min(zero, (1 + first) * one)) - integral(first * one, first * zero)) > 0;
    const double expected = start + (isOne ? one : zero);

    // The measured edge nearest to where the cycle should end. Where the
    // signal around there agrees, the two are averaged: the integral over a
    // window there is twice the amplitude times how far the change of level
    // lies before the window's middle, which uses every sample of the
    // window where an edge is one crossing that noise moves. Far from the
    // edge, the window held a click, and the edge stands alone.
    const double reach = kEdgeSearch * one;
    while (edgeCursor_ < cycleEdges_.size() && cycleEdges_[edgeCursor_] < expected - reach) ++edgeCursor_;
    double next = expected;
    if (edgeCursor_ < cycleEdges_.size() && cycleEdges_[edgeCursor_] <= expected + reach) {
        double edge = cycleEdges_[edgeCursor_];
        // The histogram shows the cycles as the edges measured them.
        measuredCycles_.push_back(static_cast<float>(edge - start));
        const double peak = signal.Peak();
        // Cycles of unequal halves leave too short a half beside the change
        // for the window: their edges alone keep the timing.
        // An edge right where the cycle should end needs no second look:
        // the window costs a clean recording a tenth of its time.
        if (peak > 0 && equalHalves_ && std::abs(edge - expected) > kTimingCheck * train_.LeadCycle) {
            const double window = kTimingWindow * train_.LeadCycle;
            const double sum = polarity * signal.Integral(expected - window, expected + window);
            const double change = expected + std::clamp(-sum / (2 * peak), -window, window);
            if (std::abs(change - edge) <= kTimingAgreement * train_.LeadCycle) edge = (edge + change) / 2;
        }
        const double measured = edge - start;
        double& length = isOne ? oneLength_ : zeroLength_;
        length += kLengthFollow * (measured - length);
        next = expected + kEdgePull * (edge - expected);
    }
    // The two lengths never meet: keep them apart by their ratio.
    if (zeroLength_ < oneLength_ * 1.12) {
        const double middle = (oneLength_ + zeroLength_) / 2;
        oneLength_ = middle / 1.06;
        zeroLength_ = middle * 1.06;
    }
    currentLead_ = (oneLength_ + zeroLength_) / ratioSum_;
    train_.Bits.push_back(isOne ? 1 : 0);
    train_.CycleStarts.push_back(start);
    nextCycle_ = next;
    return train_.Bits.size() >= kMaxDataCycles;
}

void BitDecider::CutAt(double end, std::size_t halves) {
    while (!train_.CycleStarts.empty() && train_.CycleStarts.back() >= end - 0.25 * oneLength_) {
        nextCycle_ = train_.CycleStarts.back();
        train_.CycleStarts.pop_back();
        train_.Bits.pop_back();
    }
    train_.Halves.resize(train_.Halves.size() - std::min(halves, train_.Halves.size()));
    while (!train_.Gaps.empty() && train_.Gaps.back().Bit > train_.Bits.size()) train_.Gaps.pop_back();
}

void BitDecider::Resume(double at, double lastEdge) {
    train_.Gaps.push_back({train_.Bits.size(), std::max(0.0, at - nextCycle_)});
    nextCycle_ = at;
    nextTimeout_ = lastEdge + kEndPause * train_.LeadCycle;
}

void BitDecider::Clear() {
    train_.Gaps.clear();
    train_.Halves.clear();
    train_.Bits.clear();
    train_.CycleStarts.clear();
    cycleEdges_.clear();
    measuredCycles_.clear();
}

}  // namespace zoka::robust

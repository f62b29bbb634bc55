// Decides the bits of a block after its sync. Each cycle's bit is decided by
// integrating the signal over the stretches where a one-bit cycle and a
// zero-bit cycle differ (the second half of a one against the end of a
// zero's first half, the next cycle's start against the end of a zero),
// which uses every sample instead of two edges. The measured edges keep the
// cycle timing in step, and the two cycle lengths follow the tape's speed.
//
// A bit can be decided only once the signal up to where a zero bit would
// end, and the edges there, have been read: the decider says when that is
// (WakeTime) and the reader calls DecideCycle then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "signal/block_finder.h"
#include "signal/block_versions.h"
#include "signal/edge_finder.h"
#include "signal/tape_cycles.h"

namespace zoka::robust {

class BitDecider {
public:
    // A block's data begins after `sync`; `lastEdge` is the front end's
    // latest edge.
    void Start(const SyncFound& sync, double lastEdge);

    // An edge at `time`: the block goes on at least a pause from it.
    void Edge(double time) { nextTimeout_ = time + kEndPause * train_.LeadCycle; }
    // Where a half cycle of the block's own polarity begins, a cycle may
    // begin: the edges that keep the bit timing.
    void HalfBegins(const HalfStart& half) {
        if (half.High == train_.StartsHigh) cycleEdges_.push_back(half.Start);
    }
    void AddHalf(double length) { train_.Halves.push_back(static_cast<float>(length)); }

    // When the next cycle can be decided or the block ends for a pause.
    double WakeTime() const { return std::min(DecisionTime(nextCycle_), nextTimeout_); }
    bool CycleDue(double now) const { return DecisionTime(nextCycle_) <= now; }
    bool PauseReached(double now) const { return nextTimeout_ <= now; }
    // The next cycle begins early enough before `end` to be a cycle.
    bool CycleBefore(double end) const { return nextCycle_ < end - 0.25 * oneLength_; }

    // Decides the next cycle from `signal`. True when the block holds as
    // many cycles as a block may: it ends at NextCycle().
    bool DecideCycle(const EdgeFinder& signal);
    double NextCycle() const { return nextCycle_; }

    // The lead cycle as the cycles show it now: the block's lead-in measured
    // it, the speed may have drifted since.
    double CurrentLead() const { return currentLead_; }
    // The train ends before `end`, where the latest `halves` half cycles
    // begin: the cycles decided from there on and those halves are not the
    // block's.
    void CutAt(double end, std::size_t halves);

    // The signal was lost after the cycles decided so far and comes back
    // with a cycle at `at`: the cycles between are a gap of the train.
    void Resume(double at, double lastEdge);

    const DataTrain& Train() const { return train_; }
    // Cycle lengths measured between edges, for the histogram.
    const std::vector<float>& MeasuredCycles() const { return measuredCycles_; }
    // The block is done with.
    void Clear();

private:
    // The latest sample a cycle from `start` needs: its own stretch, and the
    // edges up to where a zero bit would end, which are known one half
    // cycle late.
    double DecisionTime(double start) const { return start + zeroLength_ + 2 * train_.LeadCycle; }

    DataTrain train_;
    double oneLength_ = 0, zeroLength_ = 0;
    double firstShare_ = 0.5;  // of a cycle, its first half
    bool equalHalves_ = true;
    double ratioSum_ = 2;  // of the one and zero cycles to the lead cycle, in the block's speed family
    double currentLead_ = 0;
    double nextCycle_ = 0;
    double nextTimeout_ = kNever;
    std::vector<double> cycleEdges_;
    std::size_t edgeCursor_ = 0;
    std::vector<float> measuredCycles_;
};

}  // namespace zoka::robust

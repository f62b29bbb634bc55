// Finds where blocks begin in a stream of half cycles: a long run of equal
// half cycles (the lead-in), then a pair of halves that together last about
// one and a half lead cycles (the sync). While nothing but lead cycles
// follow a sync, that sync may have been noise in the lead-in: a later one
// replaces it, and a long run of lead cycles goes back to the lead-in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "signal/edge_finder.h"

namespace zoka::robust {

// A lead-in that ended without a sync; times in samples.
struct LeadInWithoutBlock {
    double Start = 0;
    double End = 0;
    double Steady = 0;  // how long its halves kept close to the lead-in's own
};

// A sync; times in samples.
struct SyncFound {
    double At = 0;     // where its first half begins
    double Cycle = 0;  // both halves
    double SecondHalf = 0;
    bool StartsHigh = false;  // the polarity of its first half, which every cycle starts with
    double LeadCycle = 0;     // of the lead-in before it
    double FirstShare = 0.5;  // of a lead cycle, its half of the polarity cycles start with
};

class BlockFinder {
public:
    // What a half cycle led to.
    enum class Found {
        Nothing,
        LeadIn,       // a lead-in begins: LeadInCycle() holds its cycle
        Sync,         // a block's data begins: LastSync()
        NoBlock,      // the lead-in ended without a sync; searching again
        LeadInAgain,  // the sync was noise in the lead-in
    };

    // `syncCycle` is the settings' SyncCycle; halves of lead cycles go to
    // `histogram` when there is one.
    BlockFinder(double sampleRate, double syncCycle, CycleHistogram* histogram);

    // True from a sync until Restart: the halves belong to the block.
    bool Reading() const { return phase_ == Phase::Data; }
    // Nothing found yet: the front end's levels are not settled.
    bool Searching() const { return phase_ == Phase::Search; }

    // A half cycle before any sync. `signal` is the front end that found
    // it, up to the half's end.
    Found Half(const HalfCycle& half, const EdgeFinder& signal);
    // A half cycle of the block being read; `halves` holds it and all the
    // block's halves before it, the sync's second half first, and cycles
    // begin with a half of polarity `cycleStartsHigh`.
    Found BlockHalf(const HalfCycle& half, std::span<const float> halves, bool cycleStartsHigh,
                    const EdgeFinder& signal);

    // Nothing but lead cycles since the sync: it may be noise in the lead-in.
    bool LeadAfterSync() const { return leadAfterSync_; }
    // The block being read, or its sync, gave way to a lead-in of which
    // `halves` are the latest: it is read on from them. `newRun` begins a
    // lead-in there; else the lead-in before the sync goes on.
    void BackToLeadIn(std::span<const HalfCycle> halves, bool newRun);
    // Searching again, after a block or at the start of a stretch.
    void Restart() {
        phase_ = Phase::Search;
        halfRun_.Count = 0;
        cycleRun_.Count = 0;
        searchHalf_ = 0;
    }
    // The end of the stretch read, at `now`.
    void Finish(double now);

    double LeadInCycle() const { return 2 * meanHalf_; }
    // Where the lead-in of the latest block began.
    double LeadInStart() const { return runStart_; }
    const SyncFound& LastSync() const { return sync_; }
    const std::vector<LeadInWithoutBlock>& Orphans() const { return orphans_; }

private:
    enum class Phase { Search, LeadIn, Data };

    Found Search(double start, double length);
    Found LeadIn(double start, double length, bool high, const EdgeFinder& signal);
    bool IsSync(double first, double second, double lead) const;
    bool SyncShape(double syncAt, double lead, bool startsHigh, const EdgeFinder& signal) const;
    double FirstShare(bool startsHigh) const;
    Found StartBlock(double syncAt, double syncCycle, double secondHalf, bool startsHigh);

    const double rate_;
    const double syncCycle_;
    const double minLeadHalf_, maxLeadHalf_;
    CycleHistogram* histogram_;

    struct ToneRun {
        std::int32_t Count = 0;
        double Mean = 0, Start = 0;
        bool Step(double value, double at, double low, double high);
    };

    Phase phase_ = Phase::Search;
    ToneRun halfRun_, cycleRun_;
    double runStart_ = 0;
    double meanHalf_ = 0, previousHalf_ = 0, pairHalf_ = 0;
    double meanHigh_ = 0, meanLow_ = 0;  // the lead-in's halves of each polarity
    std::int32_t odd_ = 0;
    std::int32_t steady_ = 0;
    double searchHalf_ = 0, searchHalfStart_ = 0;
    double halfBefore_ = 0;  // the half before previousHalf_
    double leadCycle_ = 0;
    bool leadAfterSync_ = false;
    SyncFound sync_;
    std::vector<LeadInWithoutBlock> orphans_;
};

}  // namespace zoka::robust

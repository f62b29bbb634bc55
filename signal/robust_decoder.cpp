#include "signal/robust_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "format/block_check.h"
#include "format/tape_block.h"
#include "signal/block_merger.h"
#include "signal/block_versions.h"
#include "signal/edge_finder.h"
#include "signal/tape_cycles.h"

namespace zoka {

using namespace robust;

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
// The longest block kept; a train of cycles beyond it is cut.
constexpr std::size_t kMaxBlockBytes = 65536;
constexpr std::size_t kMaxDataCycles = 8 * kMaxBlockBytes + 32;
// Frames read at a time.
constexpr std::size_t kFramesPerRead = 1 << 15;
// Extra signal read before a block when it is decoded again.
constexpr double kRetryLeadSeconds = 0.05;

// Bit timing: how far (in one-bit cycles) from where a cycle should end its
// edge is looked for, and how much a found edge moves the estimate.
constexpr double kEdgeSearch = 0.35;
constexpr double kEdgePull = 0.5;

struct LeadInWithoutBlock {
    double Start = 0;
    double End = 0;
};

// One channel read with one set of settings: samples in, blocks out.
//
// Front end: a light smoothing filter, two levels that follow the signal
// (each on its own side of the centre line between them), and edges where
// the signal leaves a band around the centre. Very short half cycles are
// noise spikes and are merged with their neighbours.
//
// Bits: once a sync is found, each cycle's bit is decided by integrating
// the signal over the stretches where a one-bit cycle and a zero-bit cycle
// differ (the second half of a one against the end of a zero's first half,
// the next cycle's start against the end of a zero), which uses every
// sample instead of two edges. The measured edges keep the cycle timing in
// step, and the two cycle lengths follow the tape's speed.
class ChannelPass {
public:
    ChannelPass(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample, CycleHistogram* histogram)
        : rate_(sampleRate), settings_(settings), edges_(sampleRate, settings, firstSample), histogram_(histogram) {
        minLeadHalf_ = kMinLeadHalfSeconds * rate_;
        maxLeadHalf_ = kMaxLeadHalfSeconds * rate_;
    }

    void Feed(std::span<const float> samples) { edges_.Feed(samples, *this); }

    // An edge of the front end: the half cycle it ended goes to the block
    // finder or the block; where a half cycle of the block's own polarity
    // begins, a cycle may begin: the edges that keep the bit timing.
    void Edge(const EdgeStep& step) {
        if (phase_ == Phase::Data) nextTimeout_ = step.Time + kEndPause * leadCycle_;
        if (step.Ended) Half(step.Ended->Start, step.Ended->Length, step.Ended->High);
        if (step.Begun && phase_ == Phase::Data && step.Begun->High == cycleStartsHigh_) {
            cycleEdges_.push_back(step.Begun->Start);
        }
        ScheduleEvent();
    }

    void Wake() { Event(); }

    // The end of the stretch read.
    void Finish() {
        if (phase_ == Phase::Data) {
            EndData(edges_.Now());
        } else if (phase_ == Phase::LeadIn) {
            orphans_.push_back({runStart_, edges_.Now()});
        }
        phase_ = Phase::Search;
    }

    std::vector<DecodedBlock>& Blocks() { return blocks_; }
    const std::vector<LeadInWithoutBlock>& Orphans() const { return orphans_; }

private:
    enum class Phase { Search, LeadIn, Data };

    void AddToHistogram(double cycleSamples) { CountCycle(histogram_, rate_, cycleSamples); }

    void Half(double start, double length, bool high) {
        switch (phase_) {
            case Phase::Search: Search(start, length); break;
            case Phase::LeadIn: LeadIn(start, length, high); break;
            case Phase::Data: Data(start, length); break;
        }
    }

    void Search(double start, double length) {
        if (runCount_ > 0 && std::abs(length - runMean_) <= 0.3 * runMean_) {
            ++runCount_;
            runMean_ += (length - runMean_) / std::min(runCount_, 32);
            if (runCount_ >= kLeadInHalves && runMean_ >= minLeadHalf_ && runMean_ <= maxLeadHalf_) {
                phase_ = Phase::LeadIn;
                meanHalf_ = runMean_;
                odd_ = 0;
                previousHalf_ = length;
                pairHalf_ = 0;
                edges_.TuneFor(2 * meanHalf_);
            }
        } else if (length >= minLeadHalf_ && length <= maxLeadHalf_) {
            runCount_ = 1;
            runMean_ = length;
            runStart_ = start;
        } else {
            runCount_ = 0;
        }
    }

    bool IsSync(double first, double second, double lead) const {
        const double pair = first + second;
        return pair >= settings_.SyncCycle * lead && pair <= 2.4 * lead && first >= 0.25 * lead &&
               second >= 0.25 * lead;
    }

    // A sync's first half lasts past where a lead cycle's first half ends,
    // and its second half past where the next lead cycle would begin: two
    // halves of the lead-in that noise made long have neither. The signal
    // is integrated over both stretches from `syncAt`, whose half has the
    // polarity `startsHigh`.
    bool SyncShape(double syncAt, double lead, bool startsHigh) const {
        auto integral = [&](double from, double to) { return edges_.Integral(syncAt + from * lead, syncAt + to * lead); };
        const double shape = integral(0.55, 0.7) - integral(1.05, 1.4);
        return (startsHigh ? shape : -shape) > 0;
    }

    void LeadIn(double start, double length, bool high) {
        const double lead = 2 * meanHalf_;
        if (IsSync(previousHalf_, length, lead) && SyncShape(start - previousHalf_, lead, !high)) {
            phase_ = Phase::Data;
            leadCycle_ = lead;
            leadAfterSync_ = true;
            // The sync's first half has the polarity every cycle starts with.
            StartData(start - previousHalf_, previousHalf_ + length, length, !high);
            return;
        }
        if (std::abs(length - meanHalf_) <= 0.35 * meanHalf_) {
            meanHalf_ += (length - meanHalf_) / 32;
            odd_ = 0;
            if (pairHalf_ > 0) {
                AddToHistogram(pairHalf_ + length);
                pairHalf_ = 0;
            } else {
                pairHalf_ = length;
            }
        } else if (length > 4 * meanHalf_ || ++odd_ > kMaxOddHalves) {
            orphans_.push_back({runStart_, start});
            Restart();
            return;
        } else {
            pairHalf_ = 0;
        }
        previousHalf_ = length;
    }

    // A sync of `syncCycle` samples from `syncAt`, whose second half lasts
    // `secondHalf`; cycles begin with a half of polarity `startsHigh`.
    void StartData(double syncAt, double syncCycle, double secondHalf, bool startsHigh) {
        train_.SyncAt = syncAt;
        train_.SyncCycle = syncCycle;
        train_.LeadCycle = leadCycle_;
        cycleStartsHigh_ = startsHigh;
        train_.Halves.assign(1, static_cast<float>(secondHalf));
        train_.Bits.clear();
        train_.CycleStarts.clear();
        cycleEdges_.clear();
        edgeCursor_ = 0;
        // Between the lengths of both families: a sync measured on a few
        // noisy samples can't tell them apart, and the lengths follow the
        // cycles within a few bits.
        oneLength_ = (kNormalRatios.One + kMaxRatios.One) / 2 * leadCycle_;
        zeroLength_ = (kNormalRatios.Zero + kMaxRatios.Zero) / 2 * leadCycle_;
        nextCycle_ = syncAt + syncCycle;
        nextTimeout_ = edges_.LastEdge() + kEndPause * leadCycle_;
        ScheduleEvent();
    }

    void Data(double start, double length) {
        train_.Halves.push_back(static_cast<float>(length));
        if (leadAfterSync_) CheckSync(start, length);
    }

    // While nothing but lead cycles follow the sync (any two halves in a
    // row make one), the sync may have been noise in the lead-in: a later
    // sync replaces it, and a long run of lead cycles goes back to the
    // lead-in.
    void CheckSync(double start, double length) {
        const std::size_t n = train_.Halves.size();
        if (n < 3) return;
        const double previous = train_.Halves[n - 2];
        // Halves at odd places after the first sync have the polarity that
        // cycles start with.
        const bool startsHigh = (n - 2) % 2 == 1 ? cycleStartsHigh_ : !cycleStartsHigh_;
        if (IsSync(previous, length, leadCycle_) && SyncShape(start - previous, leadCycle_, startsHigh)) {
            StartData(start - previous, previous + length, length, startsHigh);
            return;
        }
        if (std::abs(previous + length - leadCycle_) > 0.1 * leadCycle_) {
            leadAfterSync_ = false;
        } else if (n > 2 * kLeadAfterFalseSync) {
            phase_ = Phase::LeadIn;
            previousHalf_ = length;
            pairHalf_ = 0;
            odd_ = 0;
            ScheduleEvent();
        }
    }

    void Restart() {
        phase_ = Phase::Search;
        runCount_ = 0;
        edges_.TuneFor(kShortestLeadSeconds * rate_);
        ScheduleEvent();
    }

    // The latest sample a cycle from `start` needs: its own stretch, and the
    // edges up to where a zero bit would end, which are known one half
    // cycle late.
    double DecisionTime(double start) const { return start + zeroLength_ + 2 * leadCycle_; }

    void ScheduleEvent() {
        const double next = phase_ == Phase::Data ? std::min(DecisionTime(nextCycle_), nextTimeout_) : kNever;
        edges_.WakeAt(next);
    }

    void Event() {
        const double now = edges_.Now();
        while (phase_ == Phase::Data && DecisionTime(nextCycle_) <= now) DecideCycle();
        if (phase_ == Phase::Data && nextTimeout_ <= now) EndData(edges_.LastEdge());
        ScheduleEvent();
    }

    void DecideCycle() {
        const double start = nextCycle_;
        const double one = oneLength_;
        const double zero = zeroLength_;
        // Integrated where the two bits differ: after half a one-bit
        // cycle a one is already in its second half while a zero is still
        // in its first; after a whole one-bit cycle the next cycle has begun
        // while a zero is in its second half.
        auto integral = [&](double from, double to) { return edges_.Integral(start + from, start + to); };
        const double polarity = cycleStartsHigh_ ? 1.0 : -1.0;
        const bool isOne =
            polarity * (integral(one, std::min(zero, 1.5 * one)) - integral(one / 2, zero / 2)) > 0;
        const double expected = start + (isOne ? one : zero);

        // The measured edge nearest to where the cycle should end.
        const double reach = kEdgeSearch * one;
        while (edgeCursor_ < cycleEdges_.size() && cycleEdges_[edgeCursor_] < expected - reach) ++edgeCursor_;
        double next = expected;
        if (edgeCursor_ < cycleEdges_.size() && cycleEdges_[edgeCursor_] <= expected + reach) {
            const double edge = cycleEdges_[edgeCursor_];
            const double measured = edge - start;
            double& length = isOne ? oneLength_ : zeroLength_;
            length += kLengthFollow * (measured - length);
            next = expected + kEdgePull * (edge - expected);
            measuredCycles_.push_back(static_cast<float>(measured));
        }
        // The two lengths never meet: keep them apart by their ratio.
        if (zeroLength_ < oneLength_ * 1.12) {
            const double middle = (oneLength_ + zeroLength_) / 2;
            oneLength_ = middle / 1.06;
            zeroLength_ = middle * 1.06;
        }
        train_.Bits.push_back(isOne ? 1 : 0);
        train_.CycleStarts.push_back(start);
        nextCycle_ = next;
        if (train_.Bits.size() >= kMaxDataCycles) EndBlock(next);
    }

    // The train of cycles ended at `end`: decides the cycles that began
    // before it and closes the block.
    void EndData(double end) {
        while (phase_ == Phase::Data && nextCycle_ < end - 0.25 * oneLength_) DecideCycle();
        if (phase_ != Phase::Data) return;
        const std::optional<HalfCycle> pending = edges_.Pending();
        if (pending && pending->Start < end) train_.Halves.push_back(static_cast<float>(std::min(pending->Length, end - pending->Start)));
        EndBlock(end);
    }

    // The best version of the block is kept.
    void EndBlock(double end) {
        DecodedBlock best = ChooseVersion(train_);
        if (!best.Bytes.empty()) {
            for (const float cycle : measuredCycles_) AddToHistogram(cycle);
            best.LeadStart = runStart_;
            best.SyncAt = train_.SyncAt;
            best.End = end;
            best.LeadCycle = leadCycle_;
            blocks_.push_back(std::move(best));
        }
        train_.Halves.clear();
        train_.Bits.clear();
        train_.CycleStarts.clear();
        cycleEdges_.clear();
        measuredCycles_.clear();
        Restart();
    }

    const double rate_;
    const DecoderSettings settings_;

    EdgeFinder edges_;

    // Block finder.
    Phase phase_ = Phase::Search;
    double minLeadHalf_ = 0, maxLeadHalf_ = 0;
    std::int32_t runCount_ = 0;
    double runMean_ = 0, runStart_ = 0;
    double meanHalf_ = 0, previousHalf_ = 0, pairHalf_ = 0;
    std::int32_t odd_ = 0;
    double leadCycle_ = 0;
    bool leadAfterSync_ = false;
    DataTrain train_;

    // Bits.
    bool cycleStartsHigh_ = true;
    double oneLength_ = 0, zeroLength_ = 0;
    double nextCycle_ = 0;
    double nextTimeout_ = kNever;
    std::vector<double> cycleEdges_;
    std::size_t edgeCursor_ = 0;
    std::vector<float> measuredCycles_;  // for the histogram, once the block is kept

    CycleHistogram* histogram_;
    std::vector<DecodedBlock> blocks_;
    std::vector<LeadInWithoutBlock> orphans_;
};

struct Region {
    std::uint64_t First = 0;
    std::uint64_t End = 0;
};

// Reads frames [region.First, region.End) of every channel with `settings`.
void RunPass(WaveReader& reader, const DecoderSettings& settings, Region region, BlockMerger& merger,
             CycleHistogram* histogram, std::vector<LeadInWithoutBlock>* orphans, std::uint64_t& samplesRead) {
    const WaveLayout& layout = reader.Layout();
    const bool stereo = layout.Channels == 2;
    const double rate = layout.SampleRate;
    std::vector<ChannelPass> passes;
    passes.emplace_back(rate, settings, region.First, histogram);
    // The right channel's cycles would count every cycle twice.
    if (stereo) passes.emplace_back(rate, settings, region.First, nullptr);

    std::vector<float> left(kFramesPerRead);
    std::vector<float> right(stereo ? kFramesPerRead : 0);
    std::uint64_t frame = region.First;
    while (frame < region.End) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kFramesPerRead, region.End - frame));
        const std::size_t got = reader.Read(frame, std::span(left).first(wanted),
                                            stereo ? std::span(right).first(wanted) : std::span<float>());
        if (got == 0) break;
        passes[0].Feed(std::span(left).first(got));
        if (stereo) passes[1].Feed(std::span(right).first(got));
        frame += got;
        samplesRead += got * layout.Channels;
    }
    for (std::size_t channel = 0; channel < passes.size(); ++channel) {
        ChannelPass& pass = passes[channel];
        pass.Finish();
        for (DecodedBlock& block : pass.Blocks()) merger.Add(std::move(block), static_cast<std::int32_t>(channel));
        if (orphans != nullptr) orphans->insert(orphans->end(), pass.Orphans().begin(), pass.Orphans().end());
    }
}

}  // namespace

std::int32_t RecoveredTape::GoodBlocks() const {
    return static_cast<std::int32_t>(
        std::count_if(Blocks.begin(), Blocks.end(), [](const RecoveredBlock& block) { return block.Good(); }));
}

RecoveredTape RecoverBlocks(WaveReader& reader, std::size_t maxPasses) {
    RecoveredTape tape;
    if (!reader.Valid()) return tape;
    const WaveLayout& layout = reader.Layout();
    const double rate = layout.SampleRate;
    BlockMerger merger(rate);
    std::vector<LeadInWithoutBlock> orphans;
    RunPass(reader, kSettings[0], {0, layout.Frames}, merger, &tape.Histogram, &orphans, tape.SamplesRead);

    const std::size_t passes = std::min(maxPasses, std::size(kSettings));
    const auto margin = static_cast<std::uint64_t>(kRetryLeadSeconds * rate);
    auto frameAt = [&](double seconds) {
        if (!(seconds > 0)) return std::uint64_t{0};
        return std::min(layout.Frames, static_cast<std::uint64_t>(seconds * rate));
    };
    // The stretch from `startSeconds` to the lead-in of the next block found
    // after it (or the end of the recording).
    auto regionFrom = [&](double startSeconds) {
        const std::uint64_t start = frameAt(startSeconds);
        Region region{start > margin ? start - margin : 0, layout.Frames};
        for (const BlockMerger::Entry& entry : merger.Entries()) {
            if (entry.Block.StartSeconds > startSeconds + kSameBlockSeconds) {
                region.End = std::max(region.First, frameAt(entry.Block.StartSeconds));
                break;
            }
        }
        return region;
    };

    for (std::size_t pass = 1; pass < passes; ++pass) {
        std::vector<Region> regions;
        for (const BlockMerger::Entry& entry : merger.Entries()) {
            if (!entry.Block.Good()) regions.push_back(regionFrom(entry.Block.StartSeconds));
        }
        // Lead-ins that led to no block, unless a block was found right after.
        for (const LeadInWithoutBlock& orphan : orphans) {
            const double start = orphan.Start / rate;
            const double end = orphan.End / rate;
            const bool found = std::any_of(merger.Entries().begin(), merger.Entries().end(), [&](const auto& entry) {
                return entry.Block.StartSeconds >= start - kSameBlockSeconds &&
                       entry.Block.StartSeconds <= end + kSameBlockSeconds;
            });
            if (!found) regions.push_back(regionFrom(start));
        }
        if (regions.empty()) break;
        std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.First < b.First; });
        std::vector<Region> joined;
        for (const Region& region : regions) {
            if (!joined.empty() && region.First <= joined.back().End) {
                joined.back().End = std::max(joined.back().End, region.End);
            } else {
                joined.push_back(region);
            }
        }
        orphans.clear();
        for (const Region& region : joined) {
            if (region.End > region.First) {
                RunPass(reader, kSettings[pass], region, merger, nullptr, &orphans, tape.SamplesRead);
            }
        }
    }

    for (BlockMerger::Entry& entry : merger.Entries()) tape.Blocks.push_back(std::move(entry.Block));
    return tape;
}

}  // namespace zoka

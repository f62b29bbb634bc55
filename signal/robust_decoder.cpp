#include "signal/robust_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "format/block_check.h"
#include "format/tape_block.h"

namespace zoka {

namespace {

// The lead cycle at Normal speed: 18 samples at 44100 samples per second.
constexpr double kNormalLeadSeconds = 18.0 / 44100.0;
// Before a lead-in is found the front end is set for the shortest lead
// cycle expected: Max speed on a tape running a quarter fast.
constexpr double kShortestLeadSeconds = 15.0 / 44100.0 / 1.25;
// A steady tone counts as a lead-in when its half cycles lie in this range.
constexpr double kMinLeadHalfSeconds = 90e-6;
constexpr double kMaxLeadHalfSeconds = 1.5e-3;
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
// Two blocks whose syncs lie closer than this are versions of one block.
constexpr double kSameBlockSeconds = 1.0;
// Extra signal read before a block when it is decoded again.
constexpr double kRetryLeadSeconds = 0.05;

// Front-end time constants, in lead cycles.
constexpr double kLevelTracking = 0.5;  // follows droop, offset and hum
constexpr double kLevelLeak = 25.0;     // lets a band left by a louder signal shrink
constexpr double kGlitch = 0.12;        // shorter half cycles are noise spikes
// A pause this long (in lead cycles) after the last edge ends a block;
// a shorter one is a dropout, after which the bit timing picks up again.
constexpr double kEndPause = 3.0;

// Bit timing: how far (in one-bit cycles) from where a cycle should end its
// edge is looked for, how much a found edge moves the estimate, and how
// fast the two cycle lengths follow the tape.
constexpr double kEdgeSearch = 0.35;
constexpr double kEdgePull = 0.5;
constexpr double kLengthFollow = 1.0 / 16;

// Relative cycle lengths (to the lead cycle) of the two families of speeds:
// Half and Normal (sync 30/18) and Max (sync 23/15).
struct CycleRatios {
    double One, Zero;
};
constexpr CycleRatios kNormalRatios{14.0 / 18.0, 22.0 / 18.0};
constexpr CycleRatios kMaxRatios{11.0 / 15.0, 17.0 / 15.0};
constexpr double kSyncRatioBetweenFamilies = (30.0 / 18.0 + 23.0 / 15.0) / 2;
// Cycles beyond the data of a block: four lead cycles and the end cycle.
constexpr double kTrailerCycles = 5.0;

// How one pass reads the signal.
struct DecoderSettings {
    double Smoothing;   // time constant of the smoothing filter, in lead cycles
    double Hysteresis;  // half the width of the edge band, as a fraction of the amplitude
    double SyncCycle;   // two halves at least this long together (in lead cycles) are the sync
};

// The settings of the first pass, then those tried on blocks that fail.
constexpr DecoderSettings kSettings[] = {
    {1.0 / 16, 0.15, 1.42},  // first pass
    {1.0 / 6, 0.30, 1.42},   // heavier smoothing and a wider band against noise
    {0.0, 0.10, 1.42},       // no smoothing, narrow band: weak or dull edges
    {1.0 / 10, 0.20, 1.37},  // a sync that came out short
    {1.0 / 10, 0.40, 1.48},  // a sync that came out long, wide band against hum
};

constexpr double kNever = std::numeric_limits<double>::infinity();

double SmoothingFactor(double timeConstantSamples) {
    return timeConstantSamples <= 0 ? 1.0 : 1.0 - std::exp(-1.0 / timeConstantSamples);
}

CycleRatios RatiosFor(double syncRatio) {
    return syncRatio >= kSyncRatioBetweenFamilies ? kNormalRatios : kMaxRatios;
}

// Takes into `into` every chunk that fails there and passes in `from`, when
// both are versions of one block (same ID and kind byte). True if any was
// taken.
bool SpliceChunks(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> from) {
    if (into.size() <= kKindOffset || from.size() <= kKindOffset ||
        !std::equal(from.begin(), from.begin() + kFirstChunkOffset, into.begin())) {
        return false;
    }
    const TapeBlock source(from);
    if (!source.HasBlockId()) return false;
    bool taken = false;
    for (std::size_t k = 0; k < source.ChunkCount(); ++k) {
        if (ChunkPasses(TapeBlock(into), k) || !ChunkPasses(source, k)) continue;
        const ChunkView chunk = *source.Chunk(k);
        if (into.size() < chunk.End()) into.resize(chunk.End());
        std::copy(from.begin() + static_cast<std::ptrdiff_t>(chunk.Offset),
                  from.begin() + static_cast<std::ptrdiff_t>(chunk.End()),
                  into.begin() + static_cast<std::ptrdiff_t>(chunk.Offset));
        taken = true;
    }
    return taken;
}

// A block as one pass of one channel found it; times in samples.
struct DecodedBlock {
    std::vector<std::uint8_t> Bytes;
    BlockCheck Check;
    std::size_t CountedBytes = 0;
    std::vector<std::size_t> TrailerAfter;
    double LeadStart = 0;
    double SyncAt = 0;
    double End = 0;
    double LeadCycle = 0;
    double FirstFailure = 0;
};

// A version is better when more of its chunks pass, or when it has a
// structure and the other has none; otherwise the one found first stays.
bool Better(const BlockCheck& a, const BlockCheck& b) {
    if (a.Good() != b.Good()) return a.Good();
    if (a.GoodChunks != b.GoodChunks) return a.GoodChunks > b.GoodChunks;
    const bool aStructured = a.BlockKind != BlockCheck::Kind::Unstructured;
    const bool bStructured = b.BlockKind != BlockCheck::Kind::Unstructured;
    return aStructured && !bStructured;
}

// Bytes from bits (least significant first); the length comes from the
// block's structure when it has one, else from the count of cycles less
// the end mark. `cycleStarts` gives where each bit's cycle begins.
DecodedBlock BlockFromBits(std::span<const std::uint8_t> bits, std::span<const double> cycleStarts) {
    DecodedBlock block;
    std::vector<std::uint8_t>& bytes = block.Bytes;
    bytes.assign(bits.size() / 8, 0);
    for (std::size_t i = 0; i < bytes.size() * 8; ++i) {
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (bits[i] << (i % 8)));
    }
    const double counted = std::round((static_cast<double>(bits.size()) - kTrailerCycles) / 8);
    block.CountedBytes = counted <= 0 ? 0 : static_cast<std::size_t>(counted);
    const BlockCheck whole = CheckBlock(bytes);
    if (whole.BlockKind != BlockCheck::Kind::Unstructured && whole.Length > 0 && whole.Length <= bytes.size()) {
        bytes.resize(whole.Length);
    } else {
        bytes.resize(std::min(bytes.size(), block.CountedBytes));
    }
    block.Check = CheckBlock(bytes);
    const std::size_t failedBit = block.Check.Good() ? 0 : 8 * block.Check.FirstBadOffset;
    if (!cycleStarts.empty()) block.FirstFailure = cycleStarts[std::min(failedBit, cycleStarts.size() - 1)];
    return block;
}

// Bits from cycle lengths alone: each cycle is a one or a zero by the nearer
// of two lengths that start at the ratios of the block's speed family and
// follow the cycles as they come. `track` false keeps the two lengths found
// over the whole block instead.
std::vector<std::uint8_t> CyclesToBits(std::span<const double> cycles, double lead, double syncRatio, bool track) {
    const CycleRatios ratios = RatiosFor(syncRatio);
    double one = ratios.One * lead;
    double zero = ratios.Zero * lead;
    const std::size_t settle = track ? std::min<std::size_t>(cycles.size(), 256) : cycles.size();
    for (int iteration = 0; iteration < 4; ++iteration) {
        double sumOne = 0, sumZero = 0;
        std::size_t ones = 0, zeros = 0;
        for (std::size_t i = 0; i < settle; ++i) {
            const double c = cycles[i];
            if (c < 0.4 * lead || c > 1.7 * lead) continue;
            if (c < (one + zero) / 2) {
                sumOne += c;
                ++ones;
            } else {
                sumZero += c;
                ++zeros;
            }
        }
        if (ones > 0) one = sumOne / static_cast<double>(ones);
        if (zeros > 0) zero = sumZero / static_cast<double>(zeros);
    }
    std::vector<std::uint8_t> bits(cycles.size());
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const double c = cycles[i];
        const bool isOne = c < (one + zero) / 2;
        bits[i] = isOne ? 1 : 0;
        if (!track || c < 0.4 * lead || c > 1.7 * lead) continue;
        (isOne ? one : zero) += kLengthFollow * (c - (isOne ? one : zero));
        if (zero < one * 1.12) {
            const double middle = (one + zero) / 2;
            one = middle / 1.06;
            zero = middle * 1.06;
        }
    }
    return bits;
}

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
        : rate_(sampleRate), settings_(settings), index_(static_cast<std::int64_t>(firstSample)),
          lastEdge_(static_cast<double>(firstSample)), histogram_(histogram) {
        minLeadHalf_ = kMinLeadHalfSeconds * rate_;
        maxLeadHalf_ = kMaxLeadHalfSeconds * rate_;
        // Room for the samples of the cycle being decided and the edges
        // after it, at the longest lead cycle.
        ring_.resize(std::bit_ceil(static_cast<std::size_t>(16 * maxLeadHalf_) + 64));
        mask_ = static_cast<std::int64_t>(ring_.size()) - 1;
        TuneFor(kShortestLeadSeconds * rate_);
    }

    void Feed(std::span<const float> samples) {
        double y = y_, hi = hi_, lo = lo_, crossing = crossing_, sum = sum_;
        bool high = high_;
        std::int64_t index = index_;
        for (const float x : samples) {
            const double previous = y;
            y += smooth_ * (static_cast<double>(x) - y);
            // Each level follows the signal only on its own side of the
            // centre line, so the centre holds still while the signal
            // crosses it.
            double centre = 0.5 * (hi + lo);
            if (high) {
                if (y > centre) hi += track_ * (y - hi);
                lo += leak_ * (hi - lo);
            } else {
                if (y < centre) lo += track_ * (y - lo);
                hi += leak_ * (lo - hi);
            }
            centre = 0.5 * (hi + lo);
            sum += y - centre;
            ring_[static_cast<std::size_t>(index & mask_)] = sum;
            // The edge is where the signal last crossed the centre before it
            // left the band: noise that delays leaving the band does not
            // move the edge.
            const double band = hysteresis_ * 0.5 * (hi - lo);
            const auto before = static_cast<double>(index - 1);
            if (high) {
                if (y < centre && previous >= centre) crossing = before + CrossingFraction(previous, y, centre);
                if (y < centre - band) {
                    high = false;
                    index_ = index + 1;
                    Edge(crossing >= 0 ? crossing : before + CrossingFraction(previous, y, centre - band), true);
                    crossing = -1;
                }
            } else {
                if (y > centre && previous <= centre) crossing = before + CrossingFraction(previous, y, centre);
                if (y > centre + band) {
                    high = true;
                    index_ = index + 1;
                    Edge(crossing >= 0 ? crossing : before + CrossingFraction(previous, y, centre + band), false);
                    crossing = -1;
                }
            }
            ++index;
            if (index >= eventIndex_) {
                index_ = index;
                Event();
            }
        }
        y_ = y;
        hi_ = hi;
        lo_ = lo;
        crossing_ = crossing;
        sum_ = sum;
        high_ = high;
        index_ = index;
    }

    // The end of the stretch read.
    void Finish() {
        if (phase_ == Phase::Data) {
            EndData(static_cast<double>(index_));
        } else if (phase_ == Phase::LeadIn) {
            orphans_.push_back({runStart_, static_cast<double>(index_)});
        }
        phase_ = Phase::Search;
    }

    std::vector<DecodedBlock>& Blocks() { return blocks_; }
    const std::vector<LeadInWithoutBlock>& Orphans() const { return orphans_; }

private:
    enum class Phase { Search, LeadIn, Data };

    static double CrossingFraction(double before, double after, double threshold) {
        const double span = before - after;
        if (span == 0) return 1.0;
        return std::clamp((before - threshold) / span, 0.0, 1.0);
    }

    // Sets the front end for lead cycles of `lead` samples.
    void TuneFor(double lead) {
        smooth_ = SmoothingFactor(settings_.Smoothing * lead);
        track_ = SmoothingFactor(kLevelTracking * lead);
        leak_ = SmoothingFactor(kLevelLeak * lead);
        hysteresis_ = settings_.Hysteresis;
        glitch_ = kGlitch * lead;
    }

    // An edge at `time`; the half cycle it ends was high when `endsHigh`.
    // A very short half cycle is a noise spike: it joins the halves on both
    // sides of it. The half before the newest is passed on.
    void Edge(double time, bool endsHigh) {
        const double length = time - lastEdge_;
        lastEdge_ = time;
        if (phase_ == Phase::Data) nextTimeout_ = time + kEndPause * leadCycle_;
        if (havePending_) {
            if (mergeNext_) {
                pending_ += length;
                mergeNext_ = false;
                ScheduleEvent();
                return;
            }
            if (length < glitch_) {
                pending_ += length;
                mergeNext_ = true;
                ScheduleEvent();
                return;
            }
            Half(pendingStart_, pending_, pendingHigh_);
        }
        pendingStart_ = time - length;
        pending_ = length;
        pendingHigh_ = endsHigh;
        havePending_ = true;
        // Where a half cycle of the block's own polarity begins, a cycle
        // may begin: the edges that keep the bit timing.
        if (phase_ == Phase::Data && pendingHigh_ == cycleStartsHigh_) cycleEdges_.push_back(pendingStart_);
        ScheduleEvent();
    }

    void AddToHistogram(double cycleSamples) {
        if (histogram_ == nullptr) return;
        const double microseconds = cycleSamples / rate_ * 1e6;
        if (!(microseconds >= 0)) return;
        const auto bin = static_cast<std::size_t>(
            std::min(microseconds / kHistogramBinMicroseconds, static_cast<double>(kHistogramBins - 1)));
        ++(*histogram_)[bin];
    }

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
                TuneFor(2 * meanHalf_);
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
        const auto now = static_cast<double>(index_);
        auto integral = [&](double from, double to) {
            return IntegralTo(syncAt + to * lead, now) - IntegralTo(syncAt + from * lead, now);
        };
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
        syncAt_ = syncAt;
        syncCycle_ = syncCycle;
        cycleStartsHigh_ = startsHigh;
        halves_.assign(1, static_cast<float>(secondHalf));
        bits_.clear();
        cycleStarts_.clear();
        cycleEdges_.clear();
        edgeCursor_ = 0;
        // Between the lengths of both families: a sync measured on a few
        // noisy samples can't tell them apart, and the lengths follow the
        // cycles within a few bits.
        oneLength_ = (kNormalRatios.One + kMaxRatios.One) / 2 * leadCycle_;
        zeroLength_ = (kNormalRatios.Zero + kMaxRatios.Zero) / 2 * leadCycle_;
        nextCycle_ = syncAt + syncCycle;
        nextTimeout_ = lastEdge_ + kEndPause * leadCycle_;
        ScheduleEvent();
    }

    void Data(double start, double length) {
        halves_.push_back(static_cast<float>(length));
        if (leadAfterSync_) CheckSync(start, length);
    }

    // While nothing but lead cycles follow the sync (any two halves in a
    // row make one), the sync may have been noise in the lead-in: a later
    // sync replaces it, and a long run of lead cycles goes back to the
    // lead-in.
    void CheckSync(double start, double length) {
        const std::size_t n = halves_.size();
        if (n < 3) return;
        const double previous = halves_[n - 2];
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
        TuneFor(kShortestLeadSeconds * rate_);
        ScheduleEvent();
    }

    // The latest sample a cycle from `start` needs: its own stretch, and the
    // edges up to where a zero bit would end, which are known one half
    // cycle late.
    double DecisionTime(double start) const { return start + zeroLength_ + 2 * leadCycle_; }

    void ScheduleEvent() {
        const double next = phase_ == Phase::Data ? std::min(DecisionTime(nextCycle_), nextTimeout_) : kNever;
        eventIndex_ = next < 9e18 ? static_cast<std::int64_t>(std::ceil(next)) : std::numeric_limits<std::int64_t>::max();
    }

    void Event() {
        const auto now = static_cast<double>(index_);
        while (phase_ == Phase::Data && DecisionTime(nextCycle_) <= now) DecideCycle(now);
        if (phase_ == Phase::Data && nextTimeout_ <= now) EndData(lastEdge_);
        ScheduleEvent();
    }

    // The integral of the signal from its oldest sample still held up to
    // `time`, each sample standing for the interval of one sample around it.
    double IntegralTo(double time, double now) const {
        const auto latest = static_cast<std::int64_t>(now) - 1;
        if (time >= static_cast<double>(latest) + 0.5) return ring_[static_cast<std::size_t>(latest & mask_)];
        const double oldest = now - static_cast<double>(ring_.size()) + 2;
        const auto n = static_cast<std::int64_t>(std::floor(std::max(time, oldest) + 0.5));
        const double before = ring_[static_cast<std::size_t>((n - 1) & mask_)];
        const double sample = ring_[static_cast<std::size_t>(n & mask_)] - before;
        return before + (std::max(time, oldest) - (static_cast<double>(n) - 0.5)) * sample;
    }

    void DecideCycle(double now) {
        const double start = nextCycle_;
        const double one = oneLength_;
        const double zero = zeroLength_;
        // Integrated where the two bits differ: after half a one-bit
        // cycle a one is already in its second half while a zero is still
        // in its first; after a whole one-bit cycle the next cycle has begun
        // while a zero is in its second half.
        auto integral = [&](double from, double to) { return IntegralTo(start + to, now) - IntegralTo(start + from, now); };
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
        bits_.push_back(isOne ? 1 : 0);
        cycleStarts_.push_back(start);
        nextCycle_ = next;
        if (bits_.size() >= kMaxDataCycles) EndBlock(next);
    }

    // The train of cycles ended at `end`: decides the cycles that began
    // before it and closes the block.
    void EndData(double end) {
        const auto now = static_cast<double>(index_);
        while (phase_ == Phase::Data && nextCycle_ < end - 0.25 * oneLength_) DecideCycle(now);
        if (phase_ != Phase::Data) return;
        if (havePending_ && pendingStart_ < end) halves_.push_back(static_cast<float>(std::min(pending_, end - pendingStart_)));
        EndBlock(end);
    }

    // Versions of the block: the integrated bits, then the cycle lengths
    // of paired half cycles (as found, and with the sync one half later or
    // earlier: the other polarity), lengths followed, then fixed. The best
    // is kept, with good chunks of the others taken into it.
    void EndBlock(double end) {
        std::optional<DecodedBlock> best;
        std::vector<DecodedBlock> others;
        auto consider = [&](DecodedBlock&& block) {
            if (!best) {
                best = std::move(block);
            } else if (Better(block.Check, best->Check)) {
                others.push_back(std::move(*best));
                best = std::move(block);
            } else {
                others.push_back(std::move(block));
            }
        };
        consider(BlockFromBits(bits_, cycleStarts_));
        for (const bool track : {true, false}) {
            for (const std::size_t first : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
                if (best->Check.Good()) break;
                consider(PairedBlock(first, track));
            }
        }
        if (!best->Check.Good()) {
            bool changed = false;
            for (const DecodedBlock& other : others) changed = SpliceChunks(best->Bytes, other.Bytes) || changed;
            if (changed) {
                const BlockCheck check = CheckBlock(best->Bytes);
                if (check.Length > 0 && check.Length < best->Bytes.size()) best->Bytes.resize(check.Length);
                best->Check = CheckBlock(best->Bytes);
            }
        }
        if (!best->Bytes.empty()) {
            best->TrailerAfter = TrailerPlaces();
            for (const float cycle : measuredCycles_) AddToHistogram(cycle);
            best->LeadStart = runStart_;
            best->SyncAt = syncAt_;
            best->End = end;
            best->LeadCycle = leadCycle_;
            blocks_.push_back(std::move(*best));
        }
        halves_.clear();
        bits_.clear();
        cycleStarts_.clear();
        cycleEdges_.clear();
        measuredCycles_.clear();
        Restart();
    }

    // The byte counts after which four lead cycles follow: where the end
    // mark begins, counting cycles from the sync.
    std::vector<std::size_t> TrailerPlaces() const {
        std::vector<std::size_t> places;
        auto leadLike = [&](std::size_t cycle) {
            const std::size_t i = 1 + 2 * cycle;
            if (i + 1 >= halves_.size()) return false;
            return std::abs(static_cast<double>(halves_[i]) + halves_[i + 1] - leadCycle_) <= 0.1 * leadCycle_;
        };
        for (std::size_t bytes = 0; 16 * bytes + 8 < halves_.size(); ++bytes) {
            if (leadLike(8 * bytes) && leadLike(8 * bytes + 1) && leadLike(8 * bytes + 2) && leadLike(8 * bytes + 3)) {
                places.push_back(bytes);
            }
        }
        return places;
    }

    // The block from the half cycles after the sync, paired from `first` on.
    DecodedBlock PairedBlock(std::size_t first, bool track) const {
        std::vector<double> cycles;
        std::vector<double> starts;
        cycles.reserve(halves_.size() / 2);
        double time = syncAt_ + syncCycle_ - halves_.front();
        for (std::size_t i = 0; i < first && i < halves_.size(); ++i) time += halves_[i];
        for (std::size_t i = first; i + 1 < halves_.size(); i += 2) {
            starts.push_back(time);
            cycles.push_back(static_cast<double>(halves_[i]) + halves_[i + 1]);
            time += cycles.back();
        }
        const std::vector<std::uint8_t> bits = CyclesToBits(cycles, leadCycle_, syncCycle_ / leadCycle_, track);
        return BlockFromBits(bits, starts);
    }

    const double rate_;
    const DecoderSettings settings_;

    // Front end.
    double smooth_ = 1, track_ = 0, leak_ = 0, hysteresis_ = 0, glitch_ = 0;
    double y_ = 0, hi_ = 0, lo_ = 0;
    double crossing_ = -1;  // of the centre line since the last edge; -1 for none
    double sum_ = 0;        // of the signal less its centre, so far
    bool high_ = false;
    std::int64_t index_;  // of the next sample
    double lastEdge_;
    double pending_ = 0, pendingStart_ = 0;
    bool pendingHigh_ = false;
    bool havePending_ = false;
    bool mergeNext_ = false;
    std::vector<double> ring_;  // running sum of the signal less its centre, the latest samples
    std::int64_t mask_ = 0;
    std::int64_t eventIndex_ = std::numeric_limits<std::int64_t>::max();  // of the sample that calls Event

    // Block finder.
    Phase phase_ = Phase::Search;
    double minLeadHalf_ = 0, maxLeadHalf_ = 0;
    std::int32_t runCount_ = 0;
    double runMean_ = 0, runStart_ = 0;
    double meanHalf_ = 0, previousHalf_ = 0, pairHalf_ = 0;
    std::int32_t odd_ = 0;
    double syncAt_ = 0, syncCycle_ = 0, leadCycle_ = 0;
    bool leadAfterSync_ = false;
    std::vector<float> halves_;  // after the sync: its second half, then the data halves

    // Bits.
    bool cycleStartsHigh_ = true;
    double oneLength_ = 0, zeroLength_ = 0;
    double nextCycle_ = 0;
    double nextTimeout_ = kNever;
    std::vector<double> cycleEdges_;
    std::size_t edgeCursor_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<double> cycleStarts_;
    std::vector<float> measuredCycles_;  // for the histogram, once the block is kept

    CycleHistogram* histogram_;
    std::vector<DecodedBlock> blocks_;
    std::vector<LeadInWithoutBlock> orphans_;
};

// The blocks found so far, one entry for each block of the recording.
class BlockMerger {
public:
    explicit BlockMerger(double sampleRate) : rate_(sampleRate) {}

    void Add(DecodedBlock&& decoded, std::int32_t channel) {
        RecoveredBlock candidate;
        candidate.Check = decoded.Check;
        candidate.Bytes = std::move(decoded.Bytes);
        candidate.CountedBytes = decoded.CountedBytes;
        candidate.TrailerAfter = std::move(decoded.TrailerAfter);
        candidate.Channel = channel;
        candidate.StartSeconds = std::max(0.0, decoded.LeadStart / rate_);
        candidate.EndSeconds = decoded.End / rate_;
        candidate.Speed = decoded.LeadCycle > 0 ? kNormalLeadSeconds * rate_ / decoded.LeadCycle : 0;
        candidate.FirstFailureSeconds = decoded.FirstFailure / rate_;
        const double sync = decoded.SyncAt / rate_;

        // Versions of one block have syncs close together, or one begins
        // inside the other (a version read from a sync found too early).
        for (Entry& entry : entries_) {
            const bool same = std::abs(entry.SyncSeconds - sync) < kSameBlockSeconds ||
                              (sync >= entry.SyncSeconds && sync < entry.Block.EndSeconds) ||
                              (entry.SyncSeconds >= sync && entry.SyncSeconds < candidate.EndSeconds);
            if (!same) continue;
            const std::int32_t passes = entry.Block.Passes + 1;
            if (Better(candidate.Check, entry.Block.Check)) {
                std::swap(candidate, entry.Block);
                entry.SyncSeconds = sync;
            }
            // Chunks that fail in the version kept and pass in the other.
            if (!entry.Block.Check.Good() && SpliceChunks(entry.Block.Bytes, candidate.Bytes)) {
                RecoveredBlock& block = entry.Block;
                const BlockCheck check = CheckBlock(block.Bytes);
                if (check.Length > 0 && check.Length < block.Bytes.size()) block.Bytes.resize(check.Length);
                block.Check = CheckBlock(block.Bytes);
                // Either version's count of cycles may confirm the length.
                auto distance = [&](std::size_t counted) {
                    return counted > block.Check.Length ? counted - block.Check.Length : block.Check.Length - counted;
                };
                if (distance(candidate.CountedBytes) < distance(block.CountedBytes)) {
                    block.CountedBytes = candidate.CountedBytes;
                }
                block.TrailerAfter.insert(block.TrailerAfter.end(), candidate.TrailerAfter.begin(),
                                          candidate.TrailerAfter.end());
                block.FirstFailureSeconds = std::max(block.FirstFailureSeconds, candidate.FirstFailureSeconds);
            }
            entry.Block.Passes = passes;
            return;
        }
        const auto at = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& entry) { return entry.SyncSeconds > sync; });
        entries_.insert(at, Entry{sync, std::move(candidate)});
    }

    struct Entry {
        double SyncSeconds;
        RecoveredBlock Block;
    };
    std::vector<Entry>& Entries() { return entries_; }

private:
    double rate_;
    std::vector<Entry> entries_;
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

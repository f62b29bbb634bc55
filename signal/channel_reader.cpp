#include "signal/channel_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zoka::robust {

namespace {

// How long a block may lose its signal and go on after it.
constexpr double kLongestDropoutSeconds = 0.06;
// Half cycles like those of data, in a row, that show the signal is back.
constexpr std::int32_t kResumeHalves = 24;
// Fewer cycles than that after a sync are no block: a header is 14 bytes.
constexpr std::size_t kLeastBlockCycles = 64;
// How far (in peaks) the centre line may move between two steps of the
// click filter for it to look for clicks.
constexpr double kSteadyCentre = 0.1;

}  // namespace

ChannelReader::ChannelReader(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample,
                             CycleHistogram* histogram)
    : rate_(sampleRate),
      histogram_(histogram),
      clicks_(sampleRate),
      clicksOn_(settings.Clicks),
      edges_(sampleRate, settings, firstSample),
      finder_(sampleRate, settings.SyncCycle, histogram) {}

void ChannelReader::Feed(std::span<const float> samples) {
    if (!clicksOn_) {
        edges_.Feed(samples, *this);
        return;
    }
    auto toEdges = [this](std::span<const float> clean) { edges_.Feed(clean, *this); };
    for (std::size_t at = 0; at < samples.size(); at += ClickFilter::kStep) {
        // Clicks are looked for once a lead-in has set the levels, and where
        // the centre holds still: the filter's levels are a step behind,
        // which hum would make wrong.
        const double centre = edges_.Centre();
        const double peak = edges_.Peak();
        const bool steady = std::abs(centre - lastCentre_) < kSteadyCentre * peak;
        lastCentre_ = centre;
        clicks_.SetLevels(centre, !finder_.Searching() && steady ? peak : 0.0);
        clicks_.Feed(samples.subspan(at, std::min(ClickFilter::kStep, samples.size() - at)), toEdges);
    }
}

void ChannelReader::ScheduleWake() {
    if (!finder_.Reading()) {
        edges_.WakeAt(kNever);
    } else if (paused_) {
        edges_.WakeAt(pausedAt_ + kLongestDropoutSeconds * rate_);
    } else {
        edges_.WakeAt(decider_.WakeTime());
    }
}

void ChannelReader::Finish() {
    clicks_.Flush([this](std::span<const float> clean) { edges_.Feed(clean, *this); });
    if (paused_) {
        EndBlock(pausedAt_);
        return;
    }
    if (finder_.Reading()) EndData(edges_.Now());
    finder_.Finish(edges_.Now());
}

void ChannelReader::Edge(const EdgeStep& step) {
    if (paused_) {
        if (step.Ended) PausedHalf(*step.Ended);
        ScheduleWake();
        return;
    }
    if (finder_.Reading()) decider_.Edge(step.Time);
    if (step.Ended) Half(*step.Ended);
    if (step.Begun && finder_.Reading()) decider_.HalfBegins(*step.Begun);
    ScheduleWake();
}

void ChannelReader::Half(const HalfCycle& half) {
    BlockFinder::Found found = BlockFinder::Found::Nothing;
    if (finder_.Reading()) {
        decider_.AddHalf(half.Length);
        found = finder_.BlockHalf(half, decider_.Train().Halves, decider_.Train().StartsHigh, edges_);
        if (found == BlockFinder::Found::Nothing && finder_.Reading()) {
            if (finder_.LeadAfterSync()) {
                leadIn_.Clear();
            } else if (leadIn_.Add(half, decider_.CurrentLead())) {
                const double start = leadIn_.LeadIn().front().Start;
                decider_.CutAt(start, leadIn_.LeadIn().size());
                LeadInBegins(start);
                return;
            }
        }
    } else {
        found = finder_.Half(half, edges_);
    }
    switch (found) {
        case BlockFinder::Found::LeadIn: edges_.TuneFor(finder_.LeadInCycle()); break;
        case BlockFinder::Found::Sync:
            decider_.Start(finder_.LastSync(), edges_.LastEdge());
            leadIn_.Clear();
            break;
        case BlockFinder::Found::NoBlock: edges_.TuneFor(kShortestLeadSeconds * rate_); break;
        case BlockFinder::Found::Nothing:
        case BlockFinder::Found::LeadInAgain: break;
    }
}

void ChannelReader::Wake() {
    const double now = edges_.Now();
    if (paused_) {
        if (now >= pausedAt_ + kLongestDropoutSeconds * rate_) {
            paused_ = false;
            EndBlock(pausedAt_);
        }
        ScheduleWake();
        return;
    }
    while (finder_.Reading() && decider_.CycleDue(now)) DecideCycle();
    if (finder_.Reading() && decider_.PauseReached(now)) Pause(edges_.LastEdge());
    ScheduleWake();
}

// The signal stopped at `end`: the cycles before it are decided, as if the
// block ended there, and the block waits for the signal to come back.
void ChannelReader::Pause(double end) {
    while (finder_.Reading() && decider_.CycleBefore(end)) DecideCycle();
    if (!finder_.Reading()) return;
    const std::optional<HalfCycle> pending = edges_.Pending();
    if (pending && pending->Start < end) decider_.AddHalf(std::min(pending->Length, end - pending->Start));
    paused_ = true;
    pausedAt_ = end;
    ForgetResume();
    leadIn_.Clear();
}

// No half since the signal stopped shows the block going on.
void ChannelReader::ForgetResume() {
    resumeHalves_ = 0;
    resumeStartFound_ = false;
    resumed_.clear();
}

// A half cycle after the signal stopped. Enough halves in a row as long as
// data halves are (and not mostly lead cycles: the next block's lead-in,
// from which the next block is read) show the block goes on; it resumes at the first of them that
// begins a cycle.
void ChannelReader::PausedHalf(const HalfCycle& half) {
    if (leadIn_.Add(half, decider_.CurrentLead())) {
        paused_ = false;
        LeadInBegins(pausedAt_);
        return;
    }
    const DataTrain& train = decider_.Train();
    const double lead = train.LeadCycle;
    if (half.Length < 0.3 * lead || half.Length > 0.75 * lead) {
        ForgetResume();
        return;
    }
    if (!resumeStartFound_ && half.High == train.StartsHigh) {
        resumeStartFound_ = true;
        resumeStart_ = half.Start;
    }
    if (resumeStartFound_) resumed_.push_back(half);
    ++resumeHalves_;
    if (resumeHalves_ < kResumeHalves || !resumeStartFound_) return;
    // Halves that are mostly lead cycles are the next block's lead-in, not
    // this block going on.
    if (leadIn_.MostlyLeadIn()) return;
    paused_ = false;
    leadIn_.Clear();
    decider_.Resume(resumeStart_, edges_.LastEdge());
    for (const HalfCycle& h : resumed_) {
        decider_.HalfBegins(HalfStart{h.Start, h.High});
        decider_.AddHalf(h.Length);
    }
    resumed_.clear();
}

// The halves of the block from some point on are a lead-in: the block
// ended at `end` and the next block's lead-in began after it. A sync that
// only a few cycles follow before the lead-in goes on was noise in the
// lead-in, as when the block finder finds lead cycles right after it, and
// the lead-in is read on as if it had not been.
void ChannelReader::LeadInBegins(double end) {
    const std::vector<HalfCycle> leadIn = leadIn_.LeadIn();
    leadIn_.Clear();
    if (decider_.Train().Bits.size() < kLeastBlockCycles) {
        decider_.Clear();
        finder_.BackToLeadIn(leadIn, false);
    } else {
        EndData(end);
        finder_.BackToLeadIn(leadIn, true);
    }
    edges_.TuneFor(finder_.LeadInCycle());
}

void ChannelReader::DecideCycle() {
    if (decider_.DecideCycle(edges_)) EndBlock(decider_.NextCycle());
}

// The train of cycles ended at `end`: decides the cycles that began before
// it and closes the block.
void ChannelReader::EndData(double end) {
    while (finder_.Reading() && decider_.CycleBefore(end)) DecideCycle();
    if (!finder_.Reading()) return;
    const std::optional<HalfCycle> pending = edges_.Pending();
    if (pending && pending->Start < end) decider_.AddHalf(std::min(pending->Length, end - pending->Start));
    EndBlock(end);
}

void ChannelReader::EndBlock(double end) {
    const DataTrain& train = decider_.Train();
    // A block whose sync was found is kept even when no byte of it could be
    // read: it is reported, never lost.
    DecodedBlock best = ChooseVersion(train);
    if (!best.Bytes.empty()) {
        for (const float cycle : decider_.MeasuredCycles()) CountCycle(histogram_, rate_, cycle);
    } else {
        best.FirstFailure = train.SyncAt;
    }
    best.LeadStart = finder_.LeadInStart();
    best.SyncAt = train.SyncAt;
    best.End = end;
    best.LeadCycle = train.LeadCycle;
    blocks_.push_back(std::move(best));
    decider_.Clear();
    Restart();
}

void ChannelReader::Restart() {
    finder_.Restart();
    edges_.TuneFor(kShortestLeadSeconds * rate_);
}

}  // namespace zoka::robust

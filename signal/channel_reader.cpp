#include "signal/channel_reader.h"

#include <algorithm>
#include <optional>

namespace zoka::robust {

ChannelReader::ChannelReader(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample,
                             CycleHistogram* histogram)
    : rate_(sampleRate),
      histogram_(histogram),
      edges_(sampleRate, settings, firstSample),
      finder_(sampleRate, settings.SyncCycle, histogram) {}

void ChannelReader::Feed(std::span<const float> samples) { edges_.Feed(samples, *this); }

void ChannelReader::Finish() {
    if (finder_.Reading()) EndData(edges_.Now());
    finder_.Finish(edges_.Now());
}

void ChannelReader::Edge(const EdgeStep& step) {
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
    } else {
        found = finder_.Half(half, edges_);
    }
    switch (found) {
        case BlockFinder::Found::LeadIn: edges_.TuneFor(finder_.LeadInCycle()); break;
        case BlockFinder::Found::Sync: decider_.Start(finder_.LastSync(), edges_.LastEdge()); break;
        case BlockFinder::Found::NoBlock: edges_.TuneFor(kShortestLeadSeconds * rate_); break;
        case BlockFinder::Found::Nothing:
        case BlockFinder::Found::LeadInAgain: break;
    }
}

void ChannelReader::Wake() {
    const double now = edges_.Now();
    while (finder_.Reading() && decider_.CycleDue(now)) DecideCycle();
    if (finder_.Reading() && decider_.PauseReached(now)) EndData(edges_.LastEdge());
    ScheduleWake();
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

// One channel read with one set of settings: samples in, blocks out. The
// front end's half cycles go to the block finder until it finds a sync,
// then to the bit decider until the block ends at a long pause, and the
// best version of the block is kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "signal/bit_decider.h"
#include "signal/block_finder.h"
#include "signal/block_versions.h"
#include "signal/click_filter.h"
#include "signal/edge_finder.h"
#include "signal/lead_in_watch.h"
#include "signal/tape_cycles.h"

namespace zoka::robust {

class ChannelReader {
public:
    // Reads from sample `firstSample` on; lead-in and data cycles go to
    // `histogram` when there is one.
    ChannelReader(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample,
                  CycleHistogram* histogram);

    void Feed(std::span<const float> samples);
    // The end of the stretch read.
    void Finish();

    std::vector<DecodedBlock>& Blocks() { return blocks_; }
    const std::vector<LeadInWithoutBlock>& Orphans() const { return finder_.Orphans(); }

    // Called by the front end.
    void Edge(const EdgeStep& step);
    void Wake();

private:
    void Half(const HalfCycle& half);
    void DecideCycle();
    void EndData(double end);
    void EndBlock(double end);
    void Restart();
    void Pause(double end);
    void PausedHalf(const HalfCycle& half);
    void ForgetResume();
    void LeadInBegins(double end);
    void ScheduleWake();

    double rate_;
    CycleHistogram* histogram_;
    ClickFilter clicks_;
    bool clicksOn_;
    double lastCentre_ = 0;
    EdgeFinder edges_;
    BlockFinder finder_;
    BitDecider decider_;
    std::vector<DecodedBlock> blocks_;

    // A block whose signal stopped: it ends there unless cycles come back
    // soon (a dropout), and then goes on after a gap.
    bool paused_ = false;
    double pausedAt_ = 0;
    double resumeStart_ = 0;
    bool resumeStartFound_ = false;
    std::int32_t resumeHalves_ = 0;
    std::vector<HalfCycle> resumed_;
    // The next block's lead-in, while a block is open.
    LeadInWatch leadIn_;
};

}  // namespace zoka::robust

#include "signal/robust_decoder.h"

#include <algorithm>
#include <cmath>

#include "signal/block_merger.h"
#include "signal/channel_reader.h"
#include "signal/tape_cycles.h"

namespace zoka {

using namespace robust;

namespace {

// Frames read at a time.
constexpr std::size_t kFramesPerRead = 1 << 15;
// Extra signal read before a block when it is decoded again.
constexpr double kRetryLeadSeconds = 0.05;
// A block read again starts at most this long before its sync: enough
// lead-in to find it, without reading the whole lead-in once more.
constexpr double kRetryLeadInSeconds = 0.3;
// ... and reads on this far past where the block ended before, not through
// the silence before the next block.
constexpr double kRetryPastEndSeconds = 0.5;
// A lead-in at least this long that no pass could follow into a block is
// reported as an unreadable block; shorter runs of one tone can be data.
constexpr double kLostLeadInSeconds = 0.25;
constexpr double kLeadInBreak = 0.1;
// A lead-in found this soon after the start of a stretch read again was
// running before it.
constexpr double kCutLeadInSeconds = 0.02;

struct Region {
    std::uint64_t First = 0;
    std::uint64_t End = 0;
};

// Reads frames [region.First, region.End) of every channel with `settings`.
void RunPass(WaveReader& reader, const DecoderSettings& settings, Region region, BlockMerger& merger,
             CycleHistogram* histogram, LevelEnvelope* envelope, std::vector<LeadInWithoutBlock>* orphans,
             std::uint64_t& samplesRead) {
    const WaveLayout& layout = reader.Layout();
    const bool stereo = layout.Channels == 2;
    const double rate = layout.SampleRate;
    std::vector<ChannelReader> passes;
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
        if (envelope != nullptr) {
            GatherEnvelope(std::span(left).first(got), stereo ? std::span(right).first(got) : std::span<float>(), frame,
                           layout.Frames, *envelope);
        }
        passes[0].Feed(std::span(left).first(got));
        if (stereo) passes[1].Feed(std::span(right).first(got));
        frame += got;
        samplesRead += got * layout.Channels;
    }
    for (std::size_t channel = 0; channel < passes.size(); ++channel) {
        ChannelReader& pass = passes[channel];
        pass.Finish();
        for (DecodedBlock& block : pass.Blocks()) {
            block.LeadInCut = region.First > 0 && block.LeadStart <= region.First + kCutLeadInSeconds * rate;
            merger.Add(std::move(block), static_cast<std::int32_t>(channel));
        }
        if (orphans != nullptr) orphans->insert(orphans->end(), pass.Orphans().begin(), pass.Orphans().end());
    }
}

// Lead-ins that no pass could follow into a block, as unreadable blocks:
// a found lead-in is never silently lost. The same lead-in found by several
// passes counts once.
void AddLostLeadIns(std::vector<LeadInWithoutBlock> orphans, double rate, BlockMerger& merger) {
    std::sort(orphans.begin(), orphans.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
    std::vector<LeadInWithoutBlock> lost;
    for (const LeadInWithoutBlock& orphan : orphans) {
        // A dropout in a lead-in leaves two pieces of one.
        if (!lost.empty() && orphan.Start <= lost.back().End + kLeadInBreak * rate) {
            lost.back().End = std::max(lost.back().End, orphan.End);
            lost.back().Steady += orphan.Steady;
        } else {
            lost.push_back(orphan);
        }
    }
    for (const LeadInWithoutBlock& orphan : lost) {
        const double start = orphan.Start / rate;
        const double end = orphan.End / rate;
        if (orphan.Steady / rate < kLostLeadInSeconds) continue;
        const bool found = std::any_of(merger.Entries().begin(), merger.Entries().end(), [&](const auto& entry) {
            return entry.Block.StartSeconds <= end + kSameBlockSeconds &&
                   std::max(entry.SyncSeconds, entry.Block.EndSeconds) >= start - kSameBlockSeconds;
        });
        if (found) continue;
        DecodedBlock block;
        block.LeadStart = orphan.Start;
        block.SyncAt = orphan.End;
        block.End = orphan.End;
        block.FirstFailure = orphan.End;
        merger.Add(std::move(block), 0);
    }
}

}  // namespace

void GatherEnvelope(std::span<const float> left, std::span<const float> right, std::uint64_t first,
                    std::uint64_t frames, LevelEnvelope& envelope) {
    if (frames == 0) return;
    const std::uint64_t columns = envelope.size();
    std::size_t i = 0;
    while (i < left.size()) {
        const std::uint64_t frame = first + i;
        const std::uint64_t column = std::min(columns - 1, frame * columns / frames);
        // The first frame of the next column: the least f with f * columns / frames > column.
        const std::uint64_t next = ((column + 1) * frames + columns - 1) / columns;
        const std::size_t end = static_cast<std::size_t>(std::clamp<std::uint64_t>(next - first, i + 1, left.size()));
        float peak = envelope[column];
        for (std::size_t j = i; j < end; ++j) {
            peak = std::max(peak, std::abs(left[j]));
            if (!right.empty()) peak = std::max(peak, std::abs(right[j]));
        }
        envelope[column] = peak;
        i = end;
    }
}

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
    std::vector<LeadInWithoutBlock> allOrphans;
    RunPass(reader, kSettings[0], {0, layout.Frames}, merger, &tape.Histogram, &tape.Envelope, &orphans,
            tape.SamplesRead);

    const std::size_t passes = std::min(maxPasses, std::size(kSettings));
    const auto margin = static_cast<std::uint64_t>(kRetryLeadSeconds * rate);
    auto frameAt = [&](double seconds) {
        if (!(seconds > 0)) return std::uint64_t{0};
        return std::min(layout.Frames, static_cast<std::uint64_t>(seconds * rate));
    };
    // The stretch from `startSeconds` to the lead-in of the next block found
    // after it (or the end of the recording), and not beyond `endSeconds`.
    auto regionFrom = [&](double startSeconds, double endSeconds) {
        const std::uint64_t start = frameAt(startSeconds);
        Region region{start > margin ? start - margin : 0, endSeconds < kNever ? frameAt(endSeconds) : layout.Frames};
        for (const BlockMerger::Entry& entry : merger.Entries()) {
            if (entry.Block.StartSeconds > startSeconds + kSameBlockSeconds) {
                region.End = std::max(region.First, std::min(region.End, frameAt(entry.Block.StartSeconds)));
                break;
            }
        }
        return region;
    };

    for (std::size_t pass = 1; pass < passes; ++pass) {
        std::vector<Region> regions;
        for (const BlockMerger::Entry& entry : merger.Entries()) {
            if (!entry.Block.Good()) {
                regions.push_back(
                    regionFrom(std::max(entry.Block.StartSeconds, entry.SyncSeconds - kRetryLeadInSeconds),
                               entry.Block.EndSeconds + kRetryPastEndSeconds));
            }
        }
        // Lead-ins that led to no block, unless a block was found right after.
        for (const LeadInWithoutBlock& orphan : orphans) {
            const double start = orphan.Start / rate;
            const double end = orphan.End / rate;
            const bool found = std::any_of(merger.Entries().begin(), merger.Entries().end(), [&](const auto& entry) {
                return entry.Block.StartSeconds >= start - kSameBlockSeconds &&
                       entry.Block.StartSeconds <= end + kSameBlockSeconds;
            });
            if (!found) regions.push_back(regionFrom(start, kNever));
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
        allOrphans.insert(allOrphans.end(), orphans.begin(), orphans.end());
        orphans.clear();
        for (const Region& region : joined) {
            if (region.End > region.First) {
                RunPass(reader, kSettings[pass], region, merger, nullptr, nullptr, &orphans, tape.SamplesRead);
            }
        }
    }

    allOrphans.insert(allOrphans.end(), orphans.begin(), orphans.end());
    AddLostLeadIns(allOrphans, rate, merger);
    for (BlockMerger::Entry& entry : merger.Entries()) tape.Blocks.push_back(std::move(entry.Block));
    return tape;
}

}  // namespace zoka

/*
 * Lays out the found blocks and the gaps between them as bars on the first take's time.
 * MakeTimeline builds a bar for each found block, places the missing ones between the edges of
 * their neighbours, and sorts both kinds together at the end. Until then the found bars stay in a
 * list of their own, in merged order, because a missing block's After counts positions in it.
 */
#include "operations/recovery_timeline.h"

#include <algorithm>

#include "format/block_check.h"
#include "operations/recovery.h"

namespace zoka {

namespace {

// A missing block's bar keeps this share of its gap clear on either side,
// so it never touches the blocks around it.
constexpr double kMissingInset = 0.1;

// The order of the tests matters: a block counts as Repaired only once it is known to be good, so
// a failed block pieced together from two takes remains Failed.
TimelineBlock::Result ResultOf(const RecoveredBlock& block) {
    if (block.Unreadable()) return TimelineBlock::Result::Unreadable;
    if (!block.Good()) return TimelineBlock::Result::Failed;
    return block.FromTakes.size() > 1 ? TimelineBlock::Result::Repaired : TimelineBlock::Result::Good;
}

}  // namespace

RecoveryTimeline MakeTimeline(const RecoveredTape& merged, const std::vector<MissingBlock>& missing,
                              const LevelEnvelope& envelope, double seconds,
                              const std::vector<std::optional<double>>& shifts) {
    RecoveryTimeline timeline;
    timeline.Seconds = seconds;
    timeline.Envelope = envelope;
    timeline.Histogram = merged.Histogram;
    std::vector<TimelineBlock> found;
    for (std::size_t n = 0; n < merged.Blocks.size(); ++n) {
        const RecoveredBlock& block = merged.Blocks[n];
        const auto take = static_cast<std::size_t>(block.Take);
        const double shift = take < shifts.size() && shifts[take] ? *shifts[take] : 0.0;
        TimelineBlock bar;
        bar.Kind = ResultOf(block);
        bar.Number = n + 1;
        bar.Start = block.StartSeconds - shift;
        // Keeps a bar from ending before it starts, which would also upset the gap measured from
        // its end.
        bar.End = std::max(bar.Start, block.EndSeconds - shift);
        bar.Description = "Block " + std::to_string(n + 1) + ": " + DescribeRecoveredBlock(block, shifts.size() > 1);
        if (bar.Kind == TimelineBlock::Result::Failed) {
            const TapeBlock bytes(block.Bytes);
            for (std::size_t k = 0; k < block.ChunkStartSeconds.size(); ++k) {
                bar.ChunkStarts.push_back(block.ChunkStartSeconds[k] - shift);
                bar.ChunkFailed.push_back(!ChunkPasses(bytes, k));
            }
        }
        // Unreadable blocks add no speed, so positions in Speeds don't match block numbers.
        if (!block.Unreadable()) timeline.Speeds.push_back(block.Speed);
        found.push_back(std::move(bar));
    }
    // Missing blocks share the gap after the blocks found before them.
    for (std::size_t after = 0; after <= found.size(); ++after) {
        std::vector<const MissingBlock*> here;
        for (const MissingBlock& block : missing) {
            if (block.After == after) here.push_back(&block);
        }
        if (here.empty()) continue;
        const double from = after > 0 ? found[after - 1].End : 0.0;
        // A gap before the first block starts at 0 and one after the last runs to the end of the
        // take. If the neighbours overlap, the gap shrinks to zero width instead of turning
        // negative.
        const double to = std::max(from, after < found.size() ? found[after].Start : seconds);
        const double share = (to - from) / static_cast<double>(here.size());
        for (std::size_t i = 0; i < here.size(); ++i) {
            TimelineBlock bar;
            bar.Kind = TimelineBlock::Result::Missing;
            // Two blocks missing between 10 and 20 s get 5 s each; with the inset their bars run
            // from 10.5 to 14.5 s and from 15.5 to 19.5 s.
            bar.Start = from + share * (static_cast<double>(i) + kMissingInset);
            bar.End = from + share * (static_cast<double>(i + 1) - kMissingInset);
            // "....After block 3: ..." without its dots.
            bar.Description = here[i]->Line.substr(here[i]->Line.find_first_not_of('.'));
            timeline.Blocks.push_back(std::move(bar));
        }
    }
    timeline.Blocks.insert(timeline.Blocks.end(), found.begin(), found.end());
    // Missing bars were put in first and the sort is stable, so in a gap of zero width they stay
    // ahead of a found block that starts at the same time.
    std::stable_sort(timeline.Blocks.begin(), timeline.Blocks.end(),
                     [](const TimelineBlock& a, const TimelineBlock& b) { return a.Start < b.Start; });
    return timeline;
}

}  // namespace zoka

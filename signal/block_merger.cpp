#include "signal/block_merger.h"

#include <algorithm>
#include <cmath>

#include "signal/tape_cycles.h"

namespace zoka::robust {

namespace {

// Two readings of one sync lie closer than this.
constexpr double kSameSyncSeconds = 0.01;

}  // namespace

bool TakeChunksFrom(RecoveredBlock& block, const RecoveredBlock& other) {
    const Splice splice = SpliceChunks(block.Bytes, other.Bytes,
                                       [&](std::size_t length) { return block.Shows(length) || other.Shows(length); });
    block.LengthUnsettled = block.LengthUnsettled || splice.LengthUnsettled;
    if (!splice.Taken) return false;
    const BlockCheck check = CheckBlock(block.Bytes);
    if (check.Length > 0 && check.Length < block.Bytes.size()) block.Bytes.resize(check.Length);
    block.Check = CheckBlock(block.Bytes);
    // Either version's count of cycles or end mark may confirm the length.
    auto distance = [&](std::size_t counted) {
        return counted > block.Check.Length ? counted - block.Check.Length : block.Check.Length - counted;
    };
    if (distance(other.CountedBytes) < distance(block.CountedBytes)) block.CountedBytes = other.CountedBytes;
    block.TrailerAfter.insert(block.TrailerAfter.end(), other.TrailerAfter.begin(), other.TrailerAfter.end());
    return true;
}

void BlockMerger::Add(DecodedBlock&& decoded, std::int32_t channel) {
    RecoveredBlock candidate;
    candidate.Check = decoded.Check;
    candidate.Bytes = std::move(decoded.Bytes);
    candidate.CountedBytes = decoded.CountedBytes;
    candidate.LengthUnsettled = decoded.LengthUnsettled;
    candidate.TrailerAfter = std::move(decoded.TrailerAfter);
    candidate.Channel = channel;
    candidate.StartSeconds = std::max(0.0, decoded.LeadStart / rate_);
    candidate.EndSeconds = decoded.End / rate_;
    candidate.Speed = decoded.LeadCycle > 0 ? kNormalLeadSeconds * rate_ / decoded.LeadCycle : 0;
    candidate.FirstFailureSeconds = decoded.FirstFailure / rate_;
    for (const double start : decoded.ChunkStarts) candidate.ChunkStartSeconds.push_back(start / rate_);
    const double sync = decoded.SyncAt / rate_;

    // Versions of one block have syncs close together, or one begins
    // inside the other (a version read from a sync found too early).
    for (Entry& entry : entries_) {
        const bool same = std::abs(entry.SyncSeconds - sync) < kSameBlockSeconds ||
                          (sync >= entry.SyncSeconds && sync < entry.Block.EndSeconds) ||
                          (entry.SyncSeconds >= sync && entry.SyncSeconds < candidate.EndSeconds);
        if (!same) continue;
        const std::int32_t passes = entry.Block.Passes + 1;
        const bool read = !candidate.Bytes.empty();
        const bool sameSync = std::abs(entry.SyncSeconds - sync) < kSameSyncSeconds;
        double otherSync = sync;
        bool otherCut = decoded.LeadInCut;
        if ((read && entry.Block.Bytes.empty()) || (read && Better(candidate.Check, entry.Block.Check))) {
            std::swap(candidate, entry.Block);
            std::swap(otherCut, entry.LeadInCut);
            otherSync = entry.SyncSeconds;
            entry.SyncSeconds = sync;
        }
        // The block is where the version kept was read. A version read
        // from inside the lead-in found the lead-in later than it begins:
        // another of the same sync, or one whose sync came before it (a
        // false one in the same lead-in) knows the start. A version that
        // merely spans the block (one read on from an earlier lead-in whose
        // sync came before the start of this one's) does not.
        const bool sameLeadIn = entry.LeadInCut && otherSync <= entry.SyncSeconds &&
                                otherSync >= entry.Block.StartSeconds - kSameSyncSeconds;
        if ((sameSync || sameLeadIn) && candidate.StartSeconds < entry.Block.StartSeconds) {
            entry.Block.StartSeconds = candidate.StartSeconds;
            entry.LeadInCut = otherCut;
        }
        // Chunks that fail in the version kept and pass in the other.
        if (!entry.Block.Check.Good() && TakeChunksFrom(entry.Block, candidate)) {
            entry.Block.FirstFailureSeconds = std::max(entry.Block.FirstFailureSeconds, candidate.FirstFailureSeconds);
        }
        entry.Block.Passes = passes;
        return;
    }
    const auto at =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.SyncSeconds > sync; });
    entries_.insert(at, Entry{sync, std::move(candidate), decoded.LeadInCut});
}

}  // namespace zoka::robust

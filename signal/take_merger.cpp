#include "signal/take_merger.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "format/tape_block.h"
#include "signal/block_merger.h"

namespace zoka {

using robust::Better;
using robust::TakeChunksFrom;

namespace {

// How well two blocks of different takes stand for one block of the tape:
// kSame when their ID, kind byte, name and length agree; kMaybe when one
// of them shows too little to tell; kOther when they disagree.
constexpr int kSame = 3;
constexpr int kMaybe = 1;
constexpr int kOther = -1;

bool Structured(const RecoveredBlock& block) {
    return !block.Unreadable() && block.Check.BlockKind != BlockCheck::Kind::Unstructured;
}

int Match(const RecoveredBlock& a, const RecoveredBlock& b) {
    if (!Structured(a) || !Structured(b)) return kMaybe;
    if (!std::equal(a.Bytes.begin(), a.Bytes.begin() + kFirstChunkOffset, b.Bytes.begin())) return kOther;
    // A header's name and the chunk lengths are trusted only where the CRCs pass.
    if (a.Check.BlockKind == BlockCheck::Kind::Header && a.Check.Good() && b.Check.Good() &&
        a.Check.Name != b.Check.Name) {
        return kOther;
    }
    if (a.Good() && b.Good() && a.Check.Length != b.Check.Length) return kOther;
    return kSame;
}

// The versions of one block, one per take at most, as indexes into the takes.
struct Group {
    std::vector<std::pair<std::size_t, std::size_t>> Versions;  // (take, block)
};

// Adds the blocks of take `t` to `groups` in the order that matches most:
// the best alignment of the two sequences, each pair scored by Match.
void Align(std::vector<Group>& groups, const std::vector<RecoveredTape>& takes, std::size_t t) {
    const std::vector<RecoveredBlock>& blocks = takes[t].Blocks;
    const std::size_t n = groups.size();
    const std::size_t m = blocks.size();
    auto score = [&](std::size_t g, std::size_t b) {
        int best = kOther;
        for (const auto& [take, index] : groups[g].Versions) {
            best = std::max(best, Match(takes[take].Blocks[index], blocks[b]));
        }
        return best;
    };
    std::vector<std::int32_t> table((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::int32_t& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            const int s = score(i, j);
            std::int32_t best = std::max(at(i + 1, j), at(i, j + 1));
            if (s > 0) best = std::max(best, at(i + 1, j + 1) + s);
            at(i, j) = best;
        }
    }
    std::vector<Group> merged;
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m) {
            const int s = score(i, j);
            if (s > 0 && at(i, j) == at(i + 1, j + 1) + s) {
                groups[i].Versions.emplace_back(t, j);
                merged.push_back(std::move(groups[i]));
                ++i;
                ++j;
                continue;
            }
            if (at(i, j) == at(i + 1, j)) {
                merged.push_back(std::move(groups[i++]));
            } else {
                merged.push_back(Group{{{t, j++}}});
            }
        } else if (i < n) {
            merged.push_back(std::move(groups[i++]));
        } else {
            merged.push_back(Group{{{t, j++}}});
        }
    }
    groups = std::move(merged);
}

// The best version of a group, with the failing chunks taken from the others.
RecoveredBlock MergeGroup(const Group& group, std::vector<RecoveredTape>& takes) {
    std::size_t keep = 0;
    for (std::size_t v = 1; v < group.Versions.size(); ++v) {
        const RecoveredBlock& candidate = takes[group.Versions[v].first].Blocks[group.Versions[v].second];
        const RecoveredBlock& kept = takes[group.Versions[keep].first].Blocks[group.Versions[keep].second];
        const bool read = !candidate.Unreadable();
        if ((read && kept.Unreadable()) || (read && candidate.Good() && !kept.Good()) ||
            (read && candidate.Good() == kept.Good() && Better(candidate.Check, kept.Check))) {
            keep = v;
        }
    }
    const auto [keptTake, keptIndex] = group.Versions[keep];
    RecoveredBlock block = std::move(takes[keptTake].Blocks[keptIndex]);
    block.Take = static_cast<std::int32_t>(keptTake);
    block.FromTakes = {block.Take};
    if (block.Good() || block.Unreadable()) return block;
    for (std::size_t v = 0; v < group.Versions.size(); ++v) {
        if (v == keep) continue;
        const auto [take, index] = group.Versions[v];
        if (TakeChunksFrom(block, takes[take].Blocks[index])) {
            block.FromTakes.push_back(static_cast<std::int32_t>(take));
        }
    }
    std::sort(block.FromTakes.begin(), block.FromTakes.end());
    return block;
}

}  // namespace

RecoveredTape MergeTakes(std::vector<RecoveredTape> takes) {
    if (takes.size() == 1) return std::move(takes.front());
    RecoveredTape merged;
    std::vector<Group> groups;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        Align(groups, takes, t);
        merged.SamplesRead += takes[t].SamplesRead;
    }
    if (!takes.empty()) merged.Histogram = takes.front().Histogram;
    for (const Group& group : groups) merged.Blocks.push_back(MergeGroup(group, takes));
    return merged;
}

}  // namespace zoka

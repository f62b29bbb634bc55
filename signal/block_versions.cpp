#include "signal/block_versions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "format/tape_block.h"
#include "signal/tape_cycles.h"

namespace zoka::robust {

namespace {

// Cycles beyond the data of a block: four lead cycles and the end cycle.
constexpr double kTrailerCycles = 5.0;

}  // namespace

bool Better(const BlockCheck& a, const BlockCheck& b) {
    if (a.Good() != b.Good()) return a.Good();
    if (a.GoodChunks != b.GoodChunks) return a.GoodChunks > b.GoodChunks;
    const bool aStructured = a.BlockKind != BlockCheck::Kind::Unstructured;
    const bool bStructured = b.BlockKind != BlockCheck::Kind::Unstructured;
    return aStructured && !bStructured;
}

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

DecodedBlock PairedBlock(const DataTrain& train, std::size_t first, bool track) {
    const std::vector<float>& halves = train.Halves;
    std::vector<double> cycles;
    std::vector<double> starts;
    cycles.reserve(halves.size() / 2);
    double time = train.SyncAt + train.SyncCycle - halves.front();
    for (std::size_t i = 0; i < first && i < halves.size(); ++i) time += halves[i];
    for (std::size_t i = first; i + 1 < halves.size(); i += 2) {
        starts.push_back(time);
        cycles.push_back(static_cast<double>(halves[i]) + halves[i + 1]);
        time += cycles.back();
    }
    const std::vector<std::uint8_t> bits =
        CyclesToBits(cycles, train.LeadCycle, train.SyncCycle / train.LeadCycle, track);
    return BlockFromBits(bits, starts);
}

std::vector<std::size_t> TrailerPlaces(const DataTrain& train) {
    const std::vector<float>& halves = train.Halves;
    std::vector<std::size_t> places;
    auto leadLike = [&](std::size_t cycle) {
        const std::size_t i = 1 + 2 * cycle;
        if (i + 1 >= halves.size()) return false;
        return std::abs(static_cast<double>(halves[i]) + halves[i + 1] - train.LeadCycle) <= 0.1 * train.LeadCycle;
    };
    for (std::size_t bytes = 0; 16 * bytes + 8 < halves.size(); ++bytes) {
        if (leadLike(8 * bytes) && leadLike(8 * bytes + 1) && leadLike(8 * bytes + 2) && leadLike(8 * bytes + 3)) {
            places.push_back(bytes);
        }
    }
    return places;
}

DecodedBlock ChooseVersion(const DataTrain& train) {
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
    consider(BlockFromBits(train.Bits, train.CycleStarts));
    for (const bool track : {true, false}) {
        for (const std::size_t first : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
            if (best->Check.Good()) break;
            consider(PairedBlock(train, first, track));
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
    if (!best->Bytes.empty()) best->TrailerAfter = TrailerPlaces(train);
    return std::move(*best);
}

}  // namespace zoka::robust

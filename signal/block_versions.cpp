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

// The bytes a train of `cycles` cycles holds, its end mark left out.
std::size_t CountedBytes(double cycles) {
    const double counted = std::round((cycles - kTrailerCycles) / 8);
    return counted <= 0 ? 0 : static_cast<std::size_t>(counted);
}

// Bits as they came off the tape, least significant first, in bytes; bits
// beyond the last whole byte are left out.
std::vector<std::uint8_t> PackBits(std::span<const std::uint8_t> bits) {
    std::vector<std::uint8_t> bytes(bits.size() / 8, 0);
    for (std::size_t i = 0; i < bytes.size() * 8; ++i) {
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (bits[i] << (i % 8)));
    }
    return bytes;
}

// Chunks of `bits` that pass their CRC and begin at bit `from` or later.
std::size_t GoodChunksFrom(std::span<const std::uint8_t> bits, std::size_t from) {
    const std::vector<std::uint8_t> bytes = PackBits(bits);
    const TapeBlock block(bytes);
    std::size_t good = 0;
    for (std::size_t k = 0; k < block.ChunkCount(); ++k) {
        const std::optional<ChunkView> chunk = block.Chunk(k);
        if (chunk && 8 * chunk->Offset >= from && ChunkPasses(block, k)) ++good;
    }
    return good;
}

// A count of the bits a dropout hid is trusted over the length's own
// estimate when this many whole chunks after it pass with it and with no
// other count: among the hundreds of counts a long dropout allows, one
// chunk passes its CRC by chance now and then, two hardly ever.
constexpr std::size_t kConfirmingChunks = 2;
// ... or when one chunk does, for a count this close to the estimate.
constexpr std::size_t kNearEstimateBits = 8;

// A slip: where a stretch of the signal was too damaged to keep the bit
// timing, the decider read a cycle too many or too few, and every chunk
// after it fails though its bits are right. How far the bits slipped is
// trusted when the two chunks after a failed chunk pass with it and with
// no other: by chance that happens once in billions of tries. Before the
// last chunk, that chunk must pass, and the block end where it says, as
// the count of cycles shows it: by chance about once in a million.
constexpr int kLongestSlip = 3;
constexpr std::size_t kSlipConfirmingChunks = 2;

// The first `bytes` bytes (fewer where the bits end) that `bits` would
// give with `slip` of them taken out at bit `at`, or -`slip` zeros put in
// there.
std::vector<std::uint8_t> SlippedBytes(std::span<const std::uint8_t> bits, std::size_t at, int slip,
                                       std::size_t bytes) {
    const std::size_t size = slip > 0 ? bits.size() - std::min(bits.size(), static_cast<std::size_t>(slip))
                                      : bits.size() + static_cast<std::size_t>(-slip);
    auto bit = [&](std::size_t i) -> std::uint8_t {
        if (i < at) return bits[i];
        if (slip < 0 && i < at + static_cast<std::size_t>(-slip)) return 0;
        return bits[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + slip)];
    };
    std::vector<std::uint8_t> out(std::min(bytes, size / 8), 0);
    for (std::size_t i = 0; i < out.size() * 8; ++i) {
        out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (bit(i) << (i % 8)));
    }
    return out;
}

// `bits` and `starts` with `slip` bits taken out at bit `at`, or -`slip`
// zeros (and copies of the start there) put in.
void MendSlip(std::vector<std::uint8_t>& bits, std::vector<double>& starts, std::size_t at, int slip) {
    const auto where = static_cast<std::ptrdiff_t>(at);
    if (slip > 0) {
        bits.erase(bits.begin() + where, bits.begin() + where + slip);
        if (starts.size() >= at + static_cast<std::size_t>(slip)) {
            starts.erase(starts.begin() + where, starts.begin() + where + slip);
        }
    } else {
        bits.insert(bits.begin() + where, static_cast<std::size_t>(-slip), 0);
        if (starts.size() >= at) {
            const double start = at < starts.size() ? starts[at] : (starts.empty() ? 0.0 : starts.back());
            starts.insert(starts.begin() + where, static_cast<std::size_t>(-slip), start);
        }
    }
}

}  // namespace

std::size_t MendSlips(std::vector<std::uint8_t>& bits, std::vector<double>& starts) {
    std::size_t mended = 0;
    const std::size_t headBits = std::min<std::size_t>(bits.size(), 8 * kFirstChunkOffset);
    const std::vector<std::uint8_t> head = PackBits(std::span(bits).first(headBits));
    const TapeBlock block(head);
    if (!block.HasBlockId() || block.IsHeader()) return 0;
    const std::size_t count = block.ChunkCount();
    if (count == 0 || count > kMaxDataBlockChunks) return 0;
    // The bytes up to the end of chunk `last`, as they would be with `slip`.
    auto through = [&](std::size_t last, std::size_t at, int slip) {
        return SlippedBytes(bits, at, slip, kFirstChunkOffset + kChunkStride * (last + 1));
    };
    // The chunks after chunk k pass with `slip`: the next two, or the last
    // one where the block then ends as its cycles say.
    auto confirmed = [&](std::size_t k, std::size_t at, int slip) {
        const std::size_t last = std::min(count - 1, k + kSlipConfirmingChunks);
        const std::vector<std::uint8_t> bytes = through(last, at, slip);
        const TapeBlock trial(bytes);
        for (std::size_t after = k + 1; after <= last; ++after) {
            if (!ChunkPasses(trial, after)) return false;
        }
        if (last - k == kSlipConfirmingChunks) return true;
        const std::size_t counted = CountedBytes(static_cast<double>(bits.size()) - static_cast<double>(slip));
        const std::optional<ChunkView> end = trial.Chunk(last);
        return end && end->End() + 1 >= counted && end->End() <= counted + 1;
    };
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const std::vector<std::uint8_t> bytes = through(k + 1, 0, 0);
        const TapeBlock asRead(bytes);
        if (ChunkPasses(asRead, k) || ChunkPasses(asRead, k + 1)) continue;
        // The bits slipped somewhere in chunk k: mended just after its
        // length byte, since the chunk fails whatever is done inside it.
        const std::size_t at = 8 * (kFirstChunkOffset + kChunkStride * k + 1);
        if (at + kLongestSlip >= bits.size()) break;
        std::optional<int> found;
        bool several = false;
        for (int slip = -kLongestSlip; slip <= kLongestSlip; ++slip) {
            if (slip == 0 || !confirmed(k, at, slip)) continue;
            several = several || found.has_value();
            found = slip;
        }
        if (!found || several) continue;
        MendSlip(bits, starts, at, *found);
        ++mended;
    }
    return mended;
}

bool Better(const BlockCheck& a, const BlockCheck& b) {
    if (a.Good() != b.Good()) return a.Good();
    if (a.GoodChunks != b.GoodChunks) return a.GoodChunks > b.GoodChunks;
    const bool aStructured = a.BlockKind != BlockCheck::Kind::Unstructured;
    const bool bStructured = b.BlockKind != BlockCheck::Kind::Unstructured;
    return aStructured && !bStructured;
}

Splice SpliceChunks(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> from, const LengthShown& shown) {
    Splice splice;
    if (into.size() <= kKindOffset || from.size() <= kKindOffset ||
        !std::equal(from.begin(), from.begin() + kFirstChunkOffset, into.begin())) {
        return splice;
    }
    const TapeBlock source(from);
    if (!source.HasBlockId()) return splice;
    const std::size_t count = source.ChunkCount();
    // Where each version says the block ends, when it holds the length
    // byte of the last chunk of a data block.
    std::optional<std::size_t> intoEnd, fromEnd;
    if (!source.IsHeader() && count > 0) {
        if (const std::optional<ChunkView> last = TapeBlock(into).Chunk(count - 1)) intoEnd = last->End();
        if (const std::optional<ChunkView> last = source.Chunk(count - 1)) fromEnd = last->End();
    }
    const bool disagree = intoEnd && fromEnd && *intoEnd != *fromEnd;
    const bool fromShown = disagree && shown(*fromEnd) && !shown(*intoEnd);
    // Where neither end is shown the block fails its length check anyway,
    // until another version's count or end mark tells.
    splice.LengthUnsettled = disagree && shown(*intoEnd) && shown(*fromEnd);
    for (std::size_t k = 0; k < count; ++k) {
        const bool last = disagree && k + 1 == count;
        if (last && !fromShown) continue;
        if ((ChunkPasses(TapeBlock(into), k) && !last) || !ChunkPasses(source, k)) continue;
        const ChunkView chunk = *source.Chunk(k);
        if (into.size() < chunk.End() || last) into.resize(chunk.End());
        std::copy(from.begin() + static_cast<std::ptrdiff_t>(chunk.Offset),
                  from.begin() + static_cast<std::ptrdiff_t>(chunk.End()),
                  into.begin() + static_cast<std::ptrdiff_t>(chunk.Offset));
        splice.Taken = true;
    }
    return splice;
}

DecodedBlock BlockFromBits(std::span<const std::uint8_t> bits, std::span<const double> cycleStarts) {
    DecodedBlock block = BlockFromBitsAsRead(bits, cycleStarts);
    if (block.Check.Good()) return block;
    std::vector<std::uint8_t> mended(bits.begin(), bits.end());
    std::vector<double> starts(cycleStarts.begin(), cycleStarts.end());
    if (MendSlips(mended, starts) == 0) return block;
    DecodedBlock realigned = BlockFromBitsAsRead(mended, starts);
    return Better(realigned.Check, block.Check) ? realigned : block;
}

DecodedBlock BlockFromBitsAsRead(std::span<const std::uint8_t> bits, std::span<const double> cycleStarts) {
    DecodedBlock block;
    std::vector<std::uint8_t>& bytes = block.Bytes;
    bytes = PackBits(bits);
    block.CountedBytes = CountedBytes(static_cast<double>(bits.size()));
    const BlockCheck whole = CheckBlock(bytes);
    if (whole.BlockKind != BlockCheck::Kind::Unstructured && whole.Length > 0 && whole.Length <= bytes.size()) {
        bytes.resize(whole.Length);
    } else {
        bytes.resize(std::min(bytes.size(), block.CountedBytes));
    }
    block.Check = CheckBlock(bytes);
    const std::size_t failedBit = block.Check.Good() ? 0 : 8 * block.Check.FirstBadOffset;
    if (!cycleStarts.empty()) block.FirstFailure = cycleStarts[std::min(failedBit, cycleStarts.size() - 1)];
    const TapeBlock chunks(bytes);
    for (std::size_t k = 0; k < chunks.ChunkCount(); ++k) {
        const std::optional<ChunkView> chunk = chunks.Chunk(k);
        if (!chunk || 8 * chunk->Offset >= cycleStarts.size()) break;
        block.ChunkStarts.push_back(cycleStarts[8 * chunk->Offset]);
    }
    return block;
}

std::vector<std::uint8_t> BitsAcrossGaps(const DataTrain& train, std::vector<double>& starts) {
    const std::vector<std::uint8_t>& bits = train.Bits;
    starts = train.CycleStarts;
    if (train.Gaps.empty()) return bits;
    const CycleRatios ratios = RatiosFor(train.SyncCycle / train.LeadCycle);
    // The bit cycles may lie off the ratios of the speed family (the
    // computer's own rates): the count is searched wide.
    const double shortest = 0.7 * ratios.One * train.LeadCycle;
    const double longest = 1.3 * ratios.Zero * train.LeadCycle;
    std::vector<std::uint8_t> out(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(train.Gaps[0].Bit));
    std::vector<double> outStarts(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(train.Gaps[0].Bit));
    for (std::size_t g = 0; g < train.Gaps.size(); ++g) {
        const BitGap& gap = train.Gaps[g];
        const std::size_t end = g + 1 < train.Gaps.size() ? train.Gaps[g + 1].Bit : bits.size();
        const std::span<const std::uint8_t> after(bits.data() + gap.Bit, end - gap.Bit);
        const auto fewest = static_cast<std::size_t>(std::floor(gap.Length / longest));
        const auto most = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(gap.Length / shortest)), 4096);
        const auto expected =
            static_cast<std::size_t>(std::round(gap.Length / ((ratios.One + ratios.Zero) / 2 * train.LeadCycle)));
        const std::size_t estimate = std::clamp(expected, fewest, std::max(fewest, most));
        // Only the chunks wholly after the hidden bits tell the count: the
        // one under the dropout holds bits filled in, not read.
        std::size_t best = estimate;
        std::size_t bestChunks = 0;
        bool tie = false;
        std::vector<std::uint8_t> trial;
        for (std::size_t hidden = fewest; hidden <= most; ++hidden) {
            trial.assign(out.begin(), out.end());
            trial.resize(trial.size() + hidden, 0);
            trial.insert(trial.end(), after.begin(), after.end());
            const std::size_t chunks = GoodChunksFrom(trial, out.size() + hidden);
            if (chunks > bestChunks) {
                bestChunks = chunks;
                best = hidden;
                tie = false;
            } else if (chunks == bestChunks && chunks > 0) {
                tie = true;
            }
        }
        // Counts that pass equally many chunks are told apart by nothing:
        // none of them is trusted over the length's own estimate.
        const std::size_t offEstimate = best > estimate ? best - estimate : estimate - best;
        const bool confirmed =
            !tie && (bestChunks >= kConfirmingChunks || (bestChunks == 1 && offEstimate <= kNearEstimateBits));
        const std::size_t chosen = confirmed ? best : estimate;
        const double gapStart = outStarts.empty() ? train.SyncAt + train.SyncCycle : outStarts.back();
        out.resize(out.size() + chosen, 0);
        outStarts.resize(outStarts.size() + chosen, gapStart);
        out.insert(out.end(), after.begin(), after.end());
        outStarts.insert(outStarts.end(), starts.begin() + static_cast<std::ptrdiff_t>(gap.Bit),
                         starts.begin() + static_cast<std::ptrdiff_t>(end));
    }
    starts = std::move(outStarts);
    return out;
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
    if (train.Gaps.empty()) {
        consider(BlockFromBits(train.Bits, train.CycleStarts));
    } else {
        std::vector<double> starts;
        const std::vector<std::uint8_t> bits = BitsAcrossGaps(train, starts);
        consider(BlockFromBits(bits, starts));
    }
    for (const bool track : {true, false}) {
        for (const std::size_t first : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
            if (best->Check.Good()) break;
            consider(PairedBlock(train, first, track));
        }
    }
    const std::vector<std::size_t> trailers = TrailerPlaces(train);
    if (!best->Check.Good()) {
        // Every version counted the same cycles; the end mark is the train's.
        const LengthShown shown = [&](std::size_t length) {
            if (std::find(trailers.begin(), trailers.end(), length) != trailers.end()) return true;
            auto near = [&](const DecodedBlock& version) {
                return version.CountedBytes + 1 >= length && version.CountedBytes <= length + 1;
            };
            return near(*best) || std::any_of(others.begin(), others.end(), near);
        };
        bool changed = false;
        for (const DecodedBlock& other : others) {
            const Splice splice = SpliceChunks(best->Bytes, other.Bytes, shown);
            changed = splice.Taken || changed;
            best->LengthUnsettled = splice.LengthUnsettled || best->LengthUnsettled;
        }
        if (changed) {
            const BlockCheck check = CheckBlock(best->Bytes);
            if (check.Length > 0 && check.Length < best->Bytes.size()) best->Bytes.resize(check.Length);
            best->Check = CheckBlock(best->Bytes);
        }
    }
    if (!best->Bytes.empty()) best->TrailerAfter = trailers;
    return std::move(*best);
}

}  // namespace zoka::robust

// Versions of one block: the bytes read from a block's data train in
// several ways, the choice of the best, and good chunks of the others
// taken into it.
//
// The integrating bit decider gives the first version. The others come from
// the cycle lengths of paired half cycles: as found, and with the sync one
// half later or earlier (the other polarity), the lengths followed along
// the block, then fixed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/block_check.h"

namespace zoka::robust {

// A stretch of a block where the signal was lost (a dropout) and its
// cycles could not be read; the bits after it come after Bits[Bit - 1].
struct BitGap {
    std::size_t Bit = 0;
    double Length = 0;  // in samples
};

// What was read of one block after its sync; times in samples.
struct DataTrain {
    double SyncAt = 0;                // where the sync begins
    double SyncCycle = 0;             // how long it lasts
    double LeadCycle = 0;             // of the block's lead-in
    bool StartsHigh = false;          // the polarity every cycle starts with
    std::vector<float> Halves;        // the sync's second half, then the data halves
    std::vector<std::uint8_t> Bits;   // as the integrating decider decided them
    std::vector<double> CycleStarts;  // where the cycle of each of those bits begins
    std::vector<BitGap> Gaps;         // dropouts, in order
};

// A block as one pass of one channel found it; times in samples.
struct DecodedBlock {
    std::vector<std::uint8_t> Bytes;
    BlockCheck Check;
    std::size_t CountedBytes = 0;
    std::vector<std::size_t> TrailerAfter;
    double LeadStart = 0;
    // The stretch read began inside the lead-in: it began before LeadStart.
    bool LeadInCut = false;
    double SyncAt = 0;
    double End = 0;
    double LeadCycle = 0;
    double FirstFailure = 0;
    // Where each chunk the bytes hold begins: the cycle of its length byte's
    // first bit.
    std::vector<double> ChunkStarts;
    // Its versions declared different lengths, none confirmed by the recording.
    bool LengthUnsettled = false;
};

// A version is better when more of its chunks pass, or when it has a
// structure and the other has none; otherwise the one found first stays.
bool Better(const BlockCheck& a, const BlockCheck& b);

// Whether the recording shows a block of so many bytes: its count of
// cycles or an end mark there.
using LengthShown = std::function<bool(std::size_t)>;

// What taking chunks from another version did.
struct Splice {
    bool Taken = false;  // a chunk was taken
    // The two versions' last chunks end in different places and `shown`
    // confirms both: the block's length is unknown.
    bool LengthUnsettled = false;
};

// Takes into `into` every chunk that fails there and passes in `from`, when
// both are versions of one block (same ID and kind byte). The length byte
// of a data block's last chunk, which no CRC covers, says where the block
// ends: where the two versions hold different ones, the last chunk of
// `from` is taken only when `shown` confirms its end and not that of
// `into`, and then in place of the one in `into` even if that passes.
Splice SpliceChunks(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> from, const LengthShown& shown);

// Bytes from bits (least significant first); the length comes from the
// block's structure when it has one, else from the count of cycles less
// the end mark. `cycleStarts` gives where each bit's cycle begins. Where
// the bits slipped (MendSlips), the block with its slips mended is kept
// when more of its chunks pass.
DecodedBlock BlockFromBits(std::span<const std::uint8_t> bits, std::span<const double> cycleStarts);
// The same, the bits taken as they are.
DecodedBlock BlockFromBitsAsRead(std::span<const std::uint8_t> bits, std::span<const double> cycleStarts);

// Where a damaged stretch made the decider read a few cycles too many or
// too few inside a chunk of a data block, every chunk after it fails,
// though their bits are right. A slip is mended when the two chunks after
// the failed one (or the last chunk, when the block then ends where its
// count of cycles says) pass with it and with no other of up to three bits
// either way; the failed chunk stays failed, for another pass or take to
// give. Mends `bits` and `starts` alike and returns how many slips.
std::size_t MendSlips(std::vector<std::uint8_t>& bits, std::vector<double>& starts);

// The bits of `train` with each dropout filled: how many cycles a dropout
// hid is not known from its length alone (ones and zeros differ), so each
// count its length allows is tried, and the one under which the most
// chunks after it pass their CRCs is kept. The cycles under the dropout
// are left as zeros: their chunk fails. Fills `starts` alike.
std::vector<std::uint8_t> BitsAcrossGaps(const DataTrain& train, std::vector<double>& starts);

// Bits from cycle lengths alone: each cycle is a one or a zero by the nearer
// of two lengths that start at the ratios of the block's speed family and
// follow the cycles as they come. `track` false keeps the two lengths found
// over the whole block instead.
std::vector<std::uint8_t> CyclesToBits(std::span<const double> cycles, double lead, double syncRatio, bool track);

// The block from the half cycles of `train`, paired from `first` on: 1 as
// the sync was found, 2 and 0 with the sync one half later and earlier.
DecodedBlock PairedBlock(const DataTrain& train, std::size_t first, bool track);

// The byte counts after which four lead cycles follow: where the end mark
// begins, counting cycles from the sync.
std::vector<std::size_t> TrailerPlaces(const DataTrain& train);

// The best version of the block in `train`, with good chunks of the others
// taken into it, and its trailer places; no bytes when no version has any.
// Times other than FirstFailure are left for the caller.
DecodedBlock ChooseVersion(const DataTrain& train);

}  // namespace zoka::robust

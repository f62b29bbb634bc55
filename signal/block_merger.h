// The blocks found so far over every pass and channel, one entry for each
// block of the recording: versions of one block are merged into its entry.
#pragma once

#include <cstdint>
#include <vector>

#include "signal/block_versions.h"
#include "signal/robust_decoder.h"

namespace zoka::robust {

// Takes into `block` the chunks that fail in it and pass in `other`, a
// version of the same block (another pass, channel or take), and with them
// whichever count of cycles lies nearer the new length and the end marks
// of both. False when `other` gave no chunk.
bool TakeChunksFrom(RecoveredBlock& block, const RecoveredBlock& other);

class BlockMerger {
public:
    explicit BlockMerger(double sampleRate) : rate_(sampleRate) {}

    // Keeps the better of `decoded` and the version of its block found
    // before, with the good chunks of the other taken into it.
    void Add(DecodedBlock&& decoded, std::int32_t channel);

    struct Entry {
        double SyncSeconds;
        RecoveredBlock Block;
        bool LeadInCut = false;  // the version kept was read from inside its lead-in
    };
    // In the order of the syncs.
    std::vector<Entry>& Entries() { return entries_; }

private:
    double rate_;
    std::vector<Entry> entries_;
};

}  // namespace zoka::robust

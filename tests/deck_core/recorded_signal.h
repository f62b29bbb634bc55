// A recording of tape blocks as the deck's input delivers it from the
// computer: the encoder's signal of each block in turn, where each block
// ends, and a fault in the cycles of one byte that the block's chunk CRC
// must catch while the block itself is still found whole.
#pragma once

#include <cstddef>
#include <vector>

#include "format/tape_block.h"
#include "signal/encoder.h"
#include "support/temp_tree.h"

namespace zoka::test {

struct RecordedSignal {
    Bytes Samples;
    // For each block: where its signal starts (the gap before it included),
    // and the first sample after its end mark, whose rise closes the mark's
    // last cycle.
    std::vector<std::size_t> Starts;
    std::vector<std::size_t> Ends;
};

// The blocks at Normal speed, then `silence` samples at the centre line.
inline RecordedSignal RecordBlocks(const std::vector<Bytes>& blocks, std::size_t silence = 1000) {
    RecordedSignal signal;
    const CycleLengths lengths = CycleLengthsFor(TapeSpeed::Normal);
    std::vector<std::uint8_t> samples;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        signal.Starts.push_back(signal.Samples.size());
        EncodeBlock(blocks[n], n > 0, lengths, samples);
        signal.Samples.insert(signal.Samples.end(), samples.begin(), samples.end());
        signal.Ends.push_back(signal.Samples.size());
    }
    signal.Samples.insert(signal.Samples.end(), silence, std::uint8_t{128});
    return signal;
}

// Byte `offset` of block `n` (from 0) with two neighbouring bit cycles of
// different lengths traded, as a stretch of tape moves the crossing between
// them: the byte reads differently, every other byte and the length of the
// block stay as they were. False when the byte's bits are all alike.
inline bool SpoilByte(RecordedSignal& signal, std::size_t n, std::size_t offset) {
    const CycleLengths lengths = CycleLengthsFor(TapeSpeed::Normal);
    Bytes& s = signal.Samples;
    // The payload starts with a rising crossing after the sync's low half;
    // every bit cycle starts with one.
    const std::size_t payload = signal.Starts[n] + (n > 0 ? kGapSamples : 0) +
                                static_cast<std::size_t>(kLeadCycles) * static_cast<std::size_t>(lengths.Lead) +
                                static_cast<std::size_t>(lengths.Sync);
    std::vector<std::size_t> cycles{payload};
    for (std::size_t k = payload + 1; k < s.size() && cycles.size() <= 8 * offset + 8; ++k) {
        if (s[k - 1] < 128 && s[k] >= 128) cycles.push_back(k);
    }
    if (cycles.size() <= 8 * offset + 8) return false;
    for (std::size_t bit = 8 * offset; bit + 1 < 8 * offset + 8; ++bit) {
        const std::size_t first = cycles[bit + 1] - cycles[bit];
        const std::size_t second = cycles[bit + 2] - cycles[bit + 1];
        if (first == second) continue;
        std::size_t at = cycles[bit];
        for (const std::size_t length : {second, first}) {
            for (std::size_t k = 0; k < length; ++k) s[at + k] = k < length / 2 ? kHighLevel : kLowLevel;
            at += length;
        }
        return true;
    }
    return false;
}

// Offset in a data block of byte `index` of chunk `chunk` (both from 0).
constexpr std::size_t DataByteOffset(std::size_t chunk, std::size_t index) {
    return kFirstChunkOffset + kChunkStride * chunk + 1 + index;
}

}  // namespace zoka::test

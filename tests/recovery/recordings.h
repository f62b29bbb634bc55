// Tapes and recordings for the recovery tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "conversion/block_fixture.h"
#include "format/wave_reader.h"
#include "signal/robust_decoder.h"
#include "support/degradation.h"
#include "support/tape_builder.h"

namespace zoka::test {

// A short tape: a header block and a data block of two chunks (256 and 44
// bytes).
inline const std::vector<Bytes>& ShortTapeBlocks() {
    static const std::vector<Bytes> blocks{HeaderBlock("TEST"), DataBlock(RandomBytes(300, 7))};
    return blocks;
}

// The encoder's signal of the short tape at `speed`, made once.
inline const Bytes& ShortTapeSignal(TapeSpeed speed) {
    static std::map<TapeSpeed, Bytes> signals;
    auto found = signals.find(speed);
    if (found == signals.end())
        found = signals.emplace(speed, EncodedSignal(TapeOfBlocks(ShortTapeBlocks()), speed)).first;
    return found->second;
}

inline RecoveredTape RecoverFromMemory(const Bytes& wave, std::size_t maxPasses = SIZE_MAX) {
    WaveReader reader = WaveReader::FromMemory(wave);
    EXPECT_TRUE(reader.Valid()) << reader.Problem();
    return RecoverBlocks(reader, maxPasses);
}

// Every block of `original` recovered good with its own bytes, and nothing else.
inline void ExpectAllRecovered(const RecoveredTape& tape, const std::vector<Bytes>& original) {
    ASSERT_EQ(tape.Blocks.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        const RecoveredBlock& block = tape.Blocks[i];
        EXPECT_TRUE(block.Good()) << "block " << i + 1 << ": " << block.Check.GoodChunks << " of " << block.Check.Chunks
                                  << " chunks good";
        EXPECT_EQ(block.Bytes, original[i]) << "block " << i + 1;
    }
}

}  // namespace zoka::test

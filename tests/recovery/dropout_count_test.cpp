// The bits a dropout hid are counted from the chunks after it: a count is
// trusted only where those chunks confirm it, so that no chunk passes its
// CRC by chance with its bytes in the wrong place.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/block_check.h"
#include "format/tape_block.h"
#include "recordings.h"
#include "signal/take_merger.h"
#include "support/recording_draws.h"

namespace zoka {
namespace {

using test::Bytes;

// The bytes of chunk k of `block`, its length byte and CRC included.
Bytes ChunkBytes(const Bytes& block, std::size_t k) {
    const ChunkView chunk = *TapeBlock(block).Chunk(k);
    return Bytes(block.begin() + static_cast<std::ptrdiff_t>(chunk.Offset),
                 block.begin() + static_cast<std::ptrdiff_t>(chunk.End()));
}

// Chunks that pass their CRC, in any block found, good or failed, as long
// as the tape's own chunk there, but with other bytes: merging takes would
// trust them. (A chunk whose length byte came out wrong is a matter for the
// block's length check, which no take passes here.)
int ChunksPassingWithOtherBytes(const RecoveredTape& tape, const std::vector<Bytes>& original) {
    int wrong = 0;
    for (const RecoveredBlock& block : tape.Blocks) {
        if (block.Unreadable()) continue;
        const TapeBlock found(block.Bytes);
        for (std::size_t k = 0; k < found.ChunkCount(); ++k) {
            if (!ChunkPasses(found, k)) continue;
            const Bytes chunk = ChunkBytes(block.Bytes, k);
            const bool other = std::any_of(original.begin(), original.end(), [&](const Bytes& tapeBlock) {
                if (k >= TapeBlock(tapeBlock).ChunkCount() || tapeBlock[kKindOffset] != block.Bytes[kKindOffset]) {
                    return false;
                }
                const Bytes own = ChunkBytes(tapeBlock, k);
                return own.size() == chunk.size() && own != chunk;
            });
            const bool known = std::any_of(original.begin(), original.end(), [&](const Bytes& tapeBlock) {
                return k < TapeBlock(tapeBlock).ChunkCount() && ChunkBytes(tapeBlock, k) == chunk;
            });
            if (other && !known) ++wrong;
        }
    }
    return wrong;
}

// Blocks reported good whose bytes are no block of the tape.
int GoodButWrong(const RecoveredTape& tape, const std::vector<Bytes>& original) {
    return static_cast<int>(std::count_if(tape.Blocks.begin(), tape.Blocks.end(), [&](const RecoveredBlock& block) {
        return block.Good() && std::find(original.begin(), original.end(), block.Bytes) == original.end();
    }));
}

TEST(DropoutCount, NoChunkPassesWithItsBytesOutOfPlace) {
    // Recordings of the computer's fast rate with dropouts of up to 60 ms:
    // in the second take of this draw a count of hidden bits 16 too many
    // once put a chunk's bytes two places off and still passed its CRC.
    const test::DrawCategory* category = test::FindCategory("fast-dropouts-two-takes");
    ASSERT_NE(category, nullptr);
    const test::DrawnRecording drawn = test::DrawRecording(*category, 5);
    ASSERT_EQ(drawn.Waves.size(), 2u) << drawn.Problem;
    std::vector<RecoveredTape> takes;
    for (const Bytes& take : drawn.Waves) {
        takes.push_back(test::RecoverFromMemory(take));
        EXPECT_EQ(ChunksPassingWithOtherBytes(takes.back(), drawn.Tape.Blocks), 0) << drawn.Description();
        EXPECT_EQ(GoodButWrong(takes.back(), drawn.Tape.Blocks), 0) << drawn.Description();
    }
    EXPECT_EQ(GoodButWrong(MergeTakes(std::move(takes)), drawn.Tape.Blocks), 0) << drawn.Description();
}

}  // namespace
}  // namespace zoka

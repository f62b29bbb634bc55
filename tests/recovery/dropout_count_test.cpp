// The bits a dropout hid are counted from the chunks after it: a count is
// trusted only where those chunks confirm it, so that no chunk passes its
// CRC by chance with its bytes in the wrong place.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/block_check.h"
#include "format/tape_block.h"
#include "recordings.h"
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

// Chunks that pass their CRC, in any block found, good or failed, but are
// not that chunk of any block of the tape: merging takes would trust them.
int ChunksPassingWithOtherBytes(const RecoveredTape& tape, const std::vector<Bytes>& original) {
    int wrong = 0;
    for (const RecoveredBlock& block : tape.Blocks) {
        if (block.Unreadable()) continue;
        const TapeBlock found(block.Bytes);
        for (std::size_t k = 0; k < found.ChunkCount(); ++k) {
            if (!ChunkPasses(found, k)) continue;
            const Bytes chunk = ChunkBytes(block.Bytes, k);
            const bool known = std::any_of(original.begin(), original.end(), [&](const Bytes& tapeBlock) {
                return k < TapeBlock(tapeBlock).ChunkCount() && ChunkBytes(tapeBlock, k) == chunk;
            });
            if (!known) ++wrong;
        }
    }
    return wrong;
}

TEST(DropoutCount, NoChunkPassesWithItsBytesOutOfPlace) {
    // Recordings of the computer's fast rate with dropouts of up to 60 ms:
    // in the second take of this draw a count of hidden bits 16 too many
    // once put a chunk's bytes two places off and still passed its CRC.
    const test::DrawCategory* category = test::FindCategory("fast-dropouts-two-takes");
    ASSERT_NE(category, nullptr);
    const test::DrawnRecording drawn = test::DrawRecording(*category, 5);
    ASSERT_EQ(drawn.Waves.size(), 2u) << drawn.Problem;
    for (const Bytes& take : drawn.Waves) {
        EXPECT_EQ(ChunksPassingWithOtherBytes(test::RecoverFromMemory(take), drawn.Tape.Blocks), 0) << drawn.Description();
    }
}

}  // namespace
}  // namespace zoka

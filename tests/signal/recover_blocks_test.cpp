// RecoverBlocks on recordings drawn half cycle by half cycle, where the
// shape of one cycle decides which of the decoder's readings gets the block.
#include <gtest/gtest.h>

#include "signal/robust_decoder.h"
#include "signal_fixture.h"

namespace zoka {
namespace {

using test::Bytes;

RecoveredTape Recover(const test::HalfList& halves) {
    const std::vector<float> samples = test::SquareWave(halves);
    const Bytes image = test::WaveImage(samples);
    WaveReader reader = WaveReader::FromMemory(image);
    return RecoverBlocks(reader);
}

struct SyncCase {
    const char* name;
    double firstHalf, secondHalf;  // of the sync, in samples; the lead cycle is 18
};

// The sync's middle edge comes late: its first half is long and its second
// cut short. The last lead half and the sync's first half together look
// like the sync, so the block's cycles seem to begin one half early; only
// pairing the half cycles one half later reads the block.
TEST(RecoverBlocks, ReadsABlockWhoseSyncHasItsSecondHalfCutShort) {
    const SyncCase cases[] = {
        {"first half 19, second 11", 19, 11},
        {"first half 21, second 9", 21, 9},
    };
    const Bytes block = test::DataBlock(300);
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::CycleLengths lengths = test::kNormal;
        lengths.SyncFirst = c.firstHalf;
        lengths.SyncSecond = c.secondHalf;
        const RecoveredTape tape = Recover(test::BlockHalves(block, lengths));
        ASSERT_EQ(tape.Blocks.size(), 1u);
        EXPECT_TRUE(tape.Blocks[0].Good());
        EXPECT_EQ(tape.Blocks[0].Bytes, block);
    }
}

// The same layout with a sync of the usual shape is read as found, at both
// families of speeds.
TEST(RecoverBlocks, ReadsABlockDrawnCycleByCycle) {
    const struct {
        const char* name;
        test::CycleLengths lengths;
    } cases[] = {
        {"Normal", test::kNormal},
        {"Max", test::kMax},
        {"Normal, a tenth slow", test::Scaled(test::kNormal, 1.1)},
        {"Max at 96000 samples per second", test::Scaled(test::kMax, 96000.0 / 44100)},
    };
    const Bytes block = test::DataBlock(700, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecoveredTape tape = Recover(test::BlockHalves(block, c.lengths));
        ASSERT_EQ(tape.Blocks.size(), 1u);
        EXPECT_TRUE(tape.Blocks[0].Good());
        EXPECT_EQ(tape.Blocks[0].Bytes, block);
        EXPECT_EQ(tape.Blocks[0].Passes, 1);
    }
}

}  // namespace
}  // namespace zoka

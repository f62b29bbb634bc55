// Several takes of one tape: blocks matched across the takes and merged
// chunk by chunk, never letting a chunk that fails win over one that passes.
#include "signal/take_merger.h"

#include <gtest/gtest.h>

#include "recordings.h"

namespace zoka {
namespace {

using test::Bytes;
using test::Damage;

// Where the short tape's signal at Normal speed has the header block's data
// and the data block's second chunk.
constexpr double kHeaderDataSeconds = 2.05;
constexpr double kSecondChunkSeconds = 7.3;

RecoveredTape Take(const Bytes& signal, const std::vector<std::pair<double, double>>& dropouts, std::uint32_t seed) {
    Damage damage;
    damage.Seed = seed;
    damage.Left.NoiseSnrDb = 20;
    damage.Left.Dropouts = dropouts;
    return test::RecoverFromMemory(test::MakeRecording(signal, damage));
}

std::vector<RecoveredTape> Takes(std::initializer_list<RecoveredTape> takes) { return takes; }

TEST(TakeMerger, TwoTakesWithDropoutsAtDifferentPlacesGiveEveryBlock) {
    const Bytes& signal = test::ShortTapeSignal(TapeSpeed::Normal);
    const RecoveredTape first = Take(signal, {{kHeaderDataSeconds, kHeaderDataSeconds + 0.03}}, 1);
    const RecoveredTape second = Take(signal, {{kSecondChunkSeconds, kSecondChunkSeconds + 0.03}}, 2);
    // Each take alone loses a block.
    EXPECT_FALSE(first.AllGood());
    EXPECT_FALSE(second.AllGood());

    const RecoveredTape merged = MergeTakes(Takes({first, second}));
    test::ExpectAllRecovered(merged, test::ShortTapeBlocks());
    ASSERT_EQ(merged.Blocks.size(), 2u);
    EXPECT_EQ(merged.Blocks[0].FromTakes, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(merged.Blocks[0].Take, 1);
    EXPECT_EQ(merged.Blocks[1].FromTakes, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(merged.SamplesRead, first.SamplesRead + second.SamplesRead);
}

// A tape recorded twice, each time with a byte changed on the way in
// another chunk (the CRCs as they were): the failing chunk of each take is
// taken from the other, and a chunk that fails never replaces one that
// passes, whichever take comes first.
TEST(TakeMerger, ChunksThatPassAreTakenFromEachTake) {
    const Bytes original = test::DataBlock(test::RandomBytes(700, 9));
    Bytes firstChunkChanged = original;
    firstChunkChanged[100] ^= 0x04;
    Bytes thirdChunkChanged = original;
    thirdChunkChanged[3 + 2 * 259 + 50] ^= 0x80;
    auto take = [](const Bytes& block) {
        return test::RecoverFromMemory(
            test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks({block}), TapeSpeed::Normal), Damage{}));
    };
    const RecoveredTape first = take(firstChunkChanged);
    const RecoveredTape third = take(thirdChunkChanged);
    const RecoveredTape clean = take(original);
    ASSERT_EQ(first.Blocks.size(), 1u);
    EXPECT_EQ(first.Blocks[0].Check.GoodChunks, 2);

    for (const auto& takes : {Takes({first, third}), Takes({third, first})}) {
        const RecoveredTape merged = MergeTakes(takes);
        test::ExpectAllRecovered(merged, {original});
        EXPECT_EQ(merged.Blocks.at(0).FromTakes, (std::vector<std::int32_t>{0, 1}));
    }
    for (const auto& takes : {Takes({first, clean}), Takes({clean, first}), Takes({third, clean, first})}) {
        const RecoveredTape merged = MergeTakes(takes);
        test::ExpectAllRecovered(merged, {original});
    }
    // Both takes changed in the same chunk: it fails, and is not mended.
    const RecoveredTape failed = MergeTakes(Takes({first, first}));
    ASSERT_EQ(failed.Blocks.size(), 1u);
    EXPECT_FALSE(failed.Blocks[0].Good());
    EXPECT_EQ(failed.Blocks[0].Bytes, firstChunkChanged);
}

// Takes need not hold the same stretch of the tape: blocks are matched by
// what they hold and their order, not by where they are in each recording.
TEST(TakeMerger, BlocksAreMatchedByContentAndOrder) {
    const std::vector<Bytes> blocks{test::HeaderBlock("ONE"), test::DataBlock(test::RandomBytes(300, 1)),
                                    test::HeaderBlock("TWO"), test::DataBlock(test::RandomBytes(100, 2))};
    auto take = [](const std::vector<Bytes>& part) {
        return test::RecoverFromMemory(
            test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks(part), TapeSpeed::Normal), Damage{}));
    };
    // The second take starts at the second file and holds a header more.
    const RecoveredTape whole = take(blocks);
    const RecoveredTape tail = take({blocks[2], blocks[3], test::HeaderBlock("THREE")});
    const RecoveredTape merged = MergeTakes(Takes({whole, tail}));
    test::ExpectAllRecovered(merged, {blocks[0], blocks[1], blocks[2], blocks[3], test::HeaderBlock("THREE")});
    EXPECT_EQ(merged.Blocks[2].FromTakes, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(merged.Blocks[4].FromTakes, (std::vector<std::int32_t>{1}));
}

// The kind byte and chunk lengths are confirmed by the count of a block's
// cycles, which a dropout can throw off: a merged block whose chunks all
// pass keeps whichever take's count lies nearer its length, whichever take
// its version was kept from.
TEST(TakeMerger, AMergedBlockKeepsTheCountOfCyclesNearerItsLength) {
    const Bytes original = test::DataBlock(test::RandomBytes(600, 17));
    auto take = [&](std::size_t changed, std::size_t countedBytes) {
        RecoveredBlock block;
        block.Bytes = original;
        block.Bytes[changed] ^= 0x20;
        block.Check = CheckBlock(block.Bytes);
        block.CountedBytes = countedBytes;
        RecoveredTape tape;
        tape.Blocks.push_back(block);
        return tape;
    };
    // The first chunk fails in one take, the last in the other; the first
    // take's count is thrown off by a dropout, and neither shows an end mark.
    const RecoveredTape counted = take(4 + 10, original.size());
    const RecoveredTape miscounted = take(4 + 2 * 259 + 10, original.size() + 40);
    ASSERT_EQ(counted.Blocks[0].Check.GoodChunks, 2);
    ASSERT_EQ(miscounted.Blocks[0].Check.GoodChunks, 2);
    ASSERT_FALSE(miscounted.Blocks[0].LengthConfirmed());
    for (const auto& takes : {Takes({miscounted, counted}), Takes({counted, miscounted})}) {
        const RecoveredTape merged = MergeTakes(takes);
        test::ExpectAllRecovered(merged, {original});
        ASSERT_EQ(merged.Blocks.size(), 1u);
        EXPECT_EQ(merged.Blocks[0].CountedBytes, original.size());
        EXPECT_EQ(merged.Blocks[0].FromTakes, (std::vector<std::int32_t>{0, 1}));
    }
}

TEST(TakeMerger, OneTakeComesBackAsItIs) {
    const RecoveredTape take = Take(test::ShortTapeSignal(TapeSpeed::Normal), {}, 3);
    const RecoveredTape merged = MergeTakes({take});
    ASSERT_EQ(merged.Blocks.size(), take.Blocks.size());
    for (std::size_t i = 0; i < take.Blocks.size(); ++i) {
        EXPECT_EQ(merged.Blocks[i].Bytes, take.Blocks[i].Bytes);
        EXPECT_EQ(merged.Blocks[i].StartSeconds, take.Blocks[i].StartSeconds);
    }
    EXPECT_EQ(merged.Histogram, take.Histogram);
}

}  // namespace
}  // namespace zoka

// The click filter: impulses well above the signal's level are taken off
// the signal, flips and all; a change of level is left as it is.
#include "signal/click_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "recordings.h"

namespace zoka {
namespace {

constexpr double kRate = 44100;

// A square wave of +-1 with halves of 172 or 252 us, like the computer's
// fast rate, one second long; or halves of `oneHalf` or `zeroHalf`, at
// `rate` samples per second.
std::vector<float> SquareWave(double oneHalf = 172e-6, double zeroHalf = 252e-6, double rate = kRate) {
    std::mt19937 random(1);
    std::vector<float> wave;
    double t = 0, edge = 0;
    float level = 1;
    for (std::size_t k = 0; k < static_cast<std::size_t>(rate); ++k) {
        t = static_cast<double>(k) / rate;
        while (t >= edge) {
            level = -level;
            edge += random() % 2 ? oneHalf : zeroHalf;
        }
        wave.push_back(level);
    }
    return wave;
}

std::vector<float> Filtered(const std::vector<float>& in, double rate = kRate) {
    robust::ClickFilter filter(rate);
    filter.SetLevels(0, 1);
    std::vector<float> out;
    auto keep = [&](std::span<const float> samples) { out.insert(out.end(), samples.begin(), samples.end()); };
    for (std::size_t at = 0; at < in.size(); at += robust::ClickFilter::kStep) {
        filter.Feed(std::span(in).subspan(at, std::min(robust::ClickFilter::kStep, in.size() - at)), keep);
    }
    filter.Flush(keep);
    return out;
}

int WrongSigns(const std::vector<float>& a, const std::vector<float>& b) {
    int wrong = 0;
    for (std::size_t i = 0; i < a.size(); ++i) wrong += (a[i] > 0) != (b[i] > 0) ? 1 : 0;
    return wrong;
}

TEST(ClickFilter, TakesClicksOfEitherSignOffTheSignal) {
    const std::vector<float> clean = SquareWave();
    std::vector<float> clicked = clean;
    // Twelve clicks of 0.4 ms, 1.5 times the level, alternately up and down.
    for (int n = 0; n < 12; ++n) {
        const auto at = static_cast<std::size_t>(1000 + n * 3600);
        for (std::size_t k = at; k < at + 18; ++k) clicked[k] += n % 2 ? 1.5f : -1.5f;
    }
    const int before = WrongSigns(clean, clicked);
    const std::vector<float> out = Filtered(clicked);
    ASSERT_EQ(out.size(), clean.size());
    EXPECT_GT(before, 80);
    EXPECT_LT(WrongSigns(clean, out), before / 10);
}

// Halves of 318 and 500 us, as the encoder writes at Half speed, are
// longer than a click: a click can fall wholly inside a half on the other
// side, flipping it without rising above the level, or cover only a sample
// or two of the signal's own side. Each placement, at both signs.
TEST(ClickFilter, TakesClicksOffThatOnlyFlipTheSignal) {
    const std::vector<float> clean = SquareWave(318e-6, 500e-6);
    for (const float height : {1.5f, -1.5f}) {
        // Where the clicks begin relative to an edge, in samples: well
        // inside the half after it, right at it, and two samples before
        // it, so that little of the half before is covered.
        for (const int offset : {2, 0, -2}) {
            std::vector<float> clicked = clean;
            int clicks = 0;
            for (std::size_t k = 1000; k + 40 < clean.size() && clicks < 12; ++k) {
                // Edges where the signal leaves the click's side, so that the
                // click lands on the other side.
                if ((clean[k - 1] > 0) == (height > 0) && (clean[k] > 0) != (height > 0)) {
                    const auto at = static_cast<std::size_t>(static_cast<int>(k) + offset);
                    for (std::size_t n = at; n < at + 16; ++n) clicked[n] += height;
                    ++clicks;
                    k += 3600;
                }
            }
            const int before = WrongSigns(clean, clicked);
            const std::vector<float> out = Filtered(clicked);
            ASSERT_EQ(out.size(), clean.size());
            EXPECT_GT(before, 12 * 12) << "height " << height << ", offset " << offset;
            EXPECT_LE(WrongSigns(clean, out), 12 * 2) << "height " << height << ", offset " << offset;
        }
    }
}

TEST(ClickFilter, LeavesTheSignalAloneWhereTheLevelChanges) {
    // The signal back at full level after a dropout to 2 %: above the
    // level on both sides, so no click.
    std::vector<float> wave = SquareWave();
    for (std::size_t k = 0; k < 20000; ++k) wave[k] *= 0.02f;
    for (float& x : wave) x *= 0.5f;
    robust::ClickFilter filter(kRate);
    std::vector<float> out;
    auto keep = [&](std::span<const float> samples) { out.insert(out.end(), samples.begin(), samples.end()); };
    filter.SetLevels(0, 0.01);
    filter.Feed(wave, keep);
    filter.Flush(keep);
    EXPECT_EQ(out, wave);
    // Nor does a signal without clicks change, nor a noisy one at 22050
    // samples per second, whose short flat runs are chance.
    const std::vector<float> clean = SquareWave();
    EXPECT_EQ(Filtered(clean), clean);
    constexpr double kLowRate = 22050;
    std::vector<float> noisy = SquareWave(318e-6, 500e-6, kLowRate);
    std::mt19937 random(2);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (float& x : noisy) x += noise(random);
    EXPECT_EQ(WrongSigns(noisy, Filtered(noisy, kLowRate)), 0);
}

// Recordings with clicks: the passes that take clicks out get blocks back
// that the first pass loses, and never a block with other bytes.
TEST(ClickFilter, RetriesGetBlocksBackFromRecordingsWithClicks) {
    const std::vector<test::Bytes>& original = test::ShortTapeBlocks();
    int firstPass = 0, allPasses = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        test::Damage damage;
        damage.Seed = seed;
        damage.Left.ClicksPerSecond = 12;
        const test::Bytes wave = test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage);
        for (const std::size_t passes : {std::size_t{1}, SIZE_MAX}) {
            for (const RecoveredBlock& block : test::RecoverFromMemory(wave, passes).Blocks) {
                if (!block.Good()) continue;
                EXPECT_TRUE(block.Bytes == original[0] || block.Bytes == original[1]) << "seed " << seed;
                ++(passes == 1 ? firstPass : allPasses);
            }
        }
    }
    EXPECT_GT(allPasses, firstPass);
}

}  // namespace
}  // namespace zoka

namespace zoka {
namespace {

// A tape of a header and a data block of four chunks.
const std::vector<test::Bytes>& ChunkTape() {
    static const std::vector<test::Bytes> blocks{test::HeaderBlock("CLICKS"),
                                                 test::DataBlock(test::RandomBytes(1000, 3))};
    return blocks;
}

struct ClickedRecording {
    const char* Name;
    std::optional<TapeSpeed> Speed;  // of the encoder; none for the computer's fast rate
};

class ChunksWithClicks : public testing::TestWithParam<ClickedRecording> {};

// Clicks of 0.4 ms at 1.5 times the level, 12 a second: nearly every chunk
// comes back good, and no block is reported good with other bytes.
TEST_P(ChunksWithClicks, NearlyEveryChunkComesBack) {
    const std::vector<test::Bytes>& original = ChunkTape();
    const test::Bytes tapeFile = test::TapeOfBlocks(original);
    const std::optional<TapeSpeed> speed = GetParam().Speed;
    const test::TapeSignal signal =
        speed ? test::SignalOfSamples(test::EncodedSignal(tapeFile, *speed)) : test::FastRateSignal(tapeFile);
    int chunks = 0, good = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        test::Damage damage;
        damage.Seed = seed;
        damage.Left.ClicksPerSecond = 12;
        const RecoveredTape tape = test::RecoverFromMemory(test::MakeRecording(signal, damage));
        for (const test::Bytes& block : original) {
            const BlockCheck check = CheckBlock(block);
            chunks += check.Chunks;
            int best = 0;
            for (const RecoveredBlock& found : tape.Blocks) {
                if (found.Check.BlockKind == check.BlockKind && found.Check.Chunks == check.Chunks)
                    best = std::max(best, found.Check.GoodChunks);
            }
            good += best;
        }
        for (const RecoveredBlock& found : tape.Blocks) {
            if (found.Good()) {
                EXPECT_TRUE(std::find(original.begin(), original.end(), found.Bytes) != original.end())
                    << "seed " << seed;
            }
        }
    }
    EXPECT_GE(good * 100, chunks * 95) << GetParam().Name << ": " << good << " of " << chunks << " chunks good";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rates, ChunksWithClicks, testing::Values(
    ClickedRecording{"Half speed", TapeSpeed::Half},
    ClickedRecording{"Normal speed", TapeSpeed::Normal},
    ClickedRecording{"fast rate", std::nullopt}));
// clang-format on

}  // namespace
}  // namespace zoka

// The block finder on half cycles measured from a signal: a sync is found
// only after a lead-in of the required length, and two lead halves that
// noise made long are not taken for one.
#include "signal/block_finder.h"

#include <gtest/gtest.h>

#include "signal_fixture.h"

namespace zoka::robust {
namespace {

constexpr DecoderSettings kFirstPass = kSettings[0];

struct Ignore {
    void Edge(const EdgeStep&) {}
    void Wake() {}
};

struct FinderRun {
    std::vector<BlockFinder::Found> Found;
    std::vector<SyncFound> Syncs;
    std::size_t LeadIns = 0;
};

// Passes the half cycles `measured` (the first high) to a block finder, each
// once the signal `truth` has been read up to the end of the half after it,
// as the front end would pass them on.
FinderRun Find(const test::HalfList& truth, const test::HalfList& measured) {
    const std::vector<float> samples = test::SquareWave(truth);
    EdgeFinder signal(44100, kFirstPass, 0);
    BlockFinder finder(44100, kFirstPass.SyncCycle, nullptr);
    Ignore ignore;
    FinderRun run;
    std::vector<float> blockHalves;
    std::size_t fed = 0;
    double start = measured.Start;
    bool high = true;
    for (std::size_t i = 0; i < measured.Lengths.size(); ++i) {
        const HalfCycle half{start, measured.Lengths[i], high};
        const double next = i + 1 < measured.Lengths.size() ? measured.Lengths[i + 1] : 0;
        const auto until = std::min(samples.size(), static_cast<std::size_t>(start + half.Length + next) + 2);
        if (until > fed) {
            signal.Feed(std::span(samples).subspan(fed, until - fed), ignore);
            fed = until;
        }
        BlockFinder::Found found = BlockFinder::Found::Nothing;
        if (finder.Reading()) {
            blockHalves.push_back(static_cast<float>(half.Length));
            found = finder.BlockHalf(half, blockHalves, run.Syncs.back().StartsHigh, signal);
        } else {
            found = finder.Half(half, signal);
        }
        if (found == BlockFinder::Found::LeadIn) ++run.LeadIns;
        if (found == BlockFinder::Found::Sync) {
            run.Syncs.push_back(finder.LastSync());
            blockHalves.assign(1, static_cast<float>(finder.LastSync().SecondHalf));
        }
        if (found != BlockFinder::Found::Nothing) run.Found.push_back(found);
        start += half.Length;
        high = !high;
    }
    return run;
}

// Lead-in, sync and a few bytes of ones and zeros at Normal speed.
test::HalfList Block(std::size_t leadHalves) {
    const std::uint8_t bytes[] = {0x00, 0x6A, 0x5C, 0xFF, 0x01};
    return test::BlockHalves(bytes, test::kNormal, leadHalves, 100.5);
}

TEST(BlockFinder, FindsASyncOnlyAfterALeadInOfTheRequiredLength) {
    const struct {
        std::size_t leadHalves;
        bool found;
    } cases[] = {{20, false}, {63, false}, {64, true}, {65, true}, {400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leadHalves);
        const test::HalfList halves = Block(c.leadHalves);
        const FinderRun run = Find(halves, halves);
        if (!c.found) {
            EXPECT_TRUE(run.Syncs.empty());
            EXPECT_EQ(run.LeadIns, 0u);
            continue;
        }
        ASSERT_EQ(run.Syncs.size(), 1u);
        EXPECT_EQ(run.LeadIns, 1u);
        const SyncFound& sync = run.Syncs[0];
        // The lead-in has an even count of halves here, so the sync's first
        // half is high when the count is even.
        EXPECT_NEAR(sync.At, 100.5 + 9.0 * static_cast<double>(c.leadHalves), 1e-9);
        EXPECT_NEAR(sync.Cycle, 30, 1e-9);
        EXPECT_NEAR(sync.SecondHalf, 15, 1e-9);
        EXPECT_EQ(sync.StartsHigh, c.leadHalves % 2 == 0);
        EXPECT_NEAR(sync.LeadCycle, 18, 1e-9);
    }
}

// A signal whose high halves are shorter or longer than its low halves: the
// sync tells what share of a cycle its first half takes, measured on the
// lead-in; a share close to a half is taken for a half.
TEST(BlockFinder, MeasuresTheShareOfACycleItsFirstHalfTakes) {
    const struct {
        double duty;
        double share;
    } cases[] = {{0.5, 0.5}, {0.48, 0.5}, {0.4, 0.4}, {0.35, 0.35}, {0.6, 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duty);
        const test::HalfList halves = test::WithDuty(Block(2000), c.duty);
        const FinderRun run = Find(halves, halves);
        ASSERT_EQ(run.Syncs.size(), 1u);
        EXPECT_TRUE(run.Syncs[0].StartsHigh);
        EXPECT_NEAR(run.Syncs[0].FirstShare, c.share, 0.01);
    }
}

// Noise moved two edges of the lead-in: four lead halves of 9 samples were
// measured as 13, 14, 4 and 5, and the first two together last as long as
// a sync. The signal there is still lead cycles, so the finder goes on to
// the real sync; where the signal really has those halves, they are a sync.
TEST(BlockFinder, TakesNoLeadHalvesThatNoiseMadeLongForASync) {
    const test::HalfList clean = Block(400);
    test::HalfList noisy = clean;
    const std::size_t at = 200;  // a high half
    const double measured[] = {13, 14, 4, 5};
    std::copy(std::begin(measured), std::end(measured), noisy.Lengths.begin() + at);
    const struct {
        const char* name;
        const test::HalfList& truth;
        double syncAt;
    } cases[] = {
        {"lead cycles under the long halves", clean, 100.5 + 400 * 9},
        {"the long halves in the signal", noisy, 100.5 + at * 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FinderRun run = Find(c.truth, noisy);
        ASSERT_EQ(run.Syncs.size(), 1u);
        EXPECT_NEAR(run.Syncs[0].At, c.syncAt, 1e-9);
        EXPECT_TRUE(run.Syncs[0].StartsHigh);
    }
}

}  // namespace
}  // namespace zoka::robust

// The integrating bit decider: on clean signals every bit right and the
// cycle timing in step, at both families of speeds, any rate and either
// polarity; in noise, cycles whose halves differ in length.
#include "signal/bit_decider.h"

#include <gtest/gtest.h>

#include <random>

#include "signal_fixture.h"

namespace zoka::robust {
namespace {

// Wires a front end to a decider from the sync on, as the channel reader
// does, with the sync given rather than found.
class DeciderRun {
public:
    DeciderRun(const SyncFound& sync, double sampleRate) : sync_(sync), edges_(sampleRate, kSettings[0], 0) {
        edges_.TuneFor(sync.LeadCycle);
    }

    void Feed(const std::vector<float>& samples) { edges_.Feed(samples, *this); }
    const BitDecider& Decider() const { return decider_; }

    void Edge(const EdgeStep& step) {
        if (started_) decider_.Edge(step.Time);
        if (step.Ended) {
            if (started_) {
                decider_.AddHalf(step.Ended->Length);
            } else if (std::abs(step.Ended->Start - (sync_.At + sync_.Cycle - sync_.SecondHalf)) <
                       sync_.SecondHalf / 4) {
                // The sync's second half is passed on: the block begins.
                decider_.Start(sync_, edges_.LastEdge());
                started_ = true;
            }
        }
        if (step.Begun && started_) decider_.HalfBegins(*step.Begun);
        edges_.WakeAt(started_ ? decider_.WakeTime() : kNever);
    }
    void Wake() {
        while (started_ && decider_.CycleDue(edges_.Now())) decider_.DecideCycle(edges_);
        edges_.WakeAt(started_ ? decider_.WakeTime() : kNever);
    }

private:
    SyncFound sync_;
    EdgeFinder edges_;
    BitDecider decider_;
    bool started_ = false;
};

struct SpeedCase {
    const char* name;
    test::CycleLengths lengths;
    double rate;
    bool startsHigh;
    double level;
};

TEST(BitDecider, DecidesOnesAndZerosOfACleanSignal) {
    const SpeedCase cases[] = {
        {"Normal", test::kNormal, 44100, true, 0.5},
        {"Normal, inverted", test::kNormal, 44100, false, 0.5},
        {"Max", test::kMax, 44100, true, 0.5},
        {"Max at 22050, quiet", test::Scaled(test::kMax, 0.5), 22050, true, 0.02},
        {"Half speed at 48000", test::Scaled(test::kNormal, 2 * 48000.0 / 44100), 48000, false, 0.5},
        {"Normal at 96000, a fifth slow", test::Scaled(test::kNormal, 96000.0 / 44100 * 1.2), 96000, true, 0.3},
    };
    const test::Bytes bytes = test::DataBlock(40, 3);
    const std::vector<std::uint8_t> bits = test::BitsOf(bytes);
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::HalfList halves = test::BlockHalves(bytes, c.lengths, 400, 100.5);
        SyncFound sync;
        sync.At = 100.5 + 400 * c.lengths.LeadHalf;
        sync.Cycle = c.lengths.SyncFirst + c.lengths.SyncSecond;
        sync.SecondHalf = c.lengths.SyncSecond;
        // 400 lead halves: the sync's first half has the wave's first polarity.
        sync.StartsHigh = c.startsHigh;
        sync.LeadCycle = 2 * c.lengths.LeadHalf;
        DeciderRun run(sync, c.rate);
        run.Feed(test::SquareWave(halves, c.level, 0, c.startsHigh));

        const DataTrain& train = run.Decider().Train();
        ASSERT_GE(train.Bits.size(), bits.size());
        EXPECT_TRUE(std::equal(bits.begin(), bits.end(), train.Bits.begin()));
        // The timing keeps in step: the last data cycle begins where it does.
        double lastStart = sync.At + sync.Cycle;
        for (std::size_t i = 0; i + 1 < bits.size(); ++i) {
            lastStart += 2 * (bits[i] != 0 ? c.lengths.OneHalf : c.lengths.ZeroHalf);
        }
        EXPECT_NEAR(train.CycleStarts[bits.size() - 1], lastStart, 0.1 * sync.LeadCycle);
    }
}

// Cycles whose first half is shorter than the second (or longer): where the
// two bits differ moves with the first half's end, which the sync's lead-in
// measured. In noise of half the level nearly every block of such
// cycles comes out right; with the windows of equal halves most would not.
TEST(BitDecider, DecidesBitsOfCyclesWithUnequalHalves) {
    const test::Bytes bytes = test::DataBlock(40, 5);
    const std::vector<std::uint8_t> bits = test::BitsOf(bytes);
    const test::CycleLengths lengths = test::kMax;
    for (const double duty : {0.3, 0.7}) {
        SCOPED_TRACE(duty);
        const test::HalfList halves = test::WithDuty(test::BlockHalves(bytes, lengths, 400, 100.5), duty);
        SyncFound sync;
        sync.At = 100.5 + 400 * lengths.LeadHalf;
        sync.Cycle = lengths.SyncFirst + lengths.SyncSecond;
        sync.SecondHalf = 2 * (1 - duty) * lengths.SyncSecond;
        sync.StartsHigh = true;
        sync.LeadCycle = 2 * lengths.LeadHalf;
        sync.FirstShare = duty;
        const std::vector<float> clean = test::SquareWave(halves);
        int blocksRight = 0;
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            std::vector<float> wave = clean;
            std::mt19937 random(seed);
            std::normal_distribution<float> noise(0.0f, 0.25f);
            for (float& x : wave) x += noise(random);
            DeciderRun run(sync, 44100);
            run.Feed(wave);
            const DataTrain& train = run.Decider().Train();
            ASSERT_GE(train.Bits.size(), bits.size());
            blocksRight += std::equal(bits.begin(), bits.end(), train.Bits.begin()) ? 1 : 0;
        }
        EXPECT_GE(blocksRight, 10);
    }
}

}  // namespace
}  // namespace zoka::robust

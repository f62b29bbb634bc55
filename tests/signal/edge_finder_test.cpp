// The front end: edges where a square wave crosses its centre, whatever its
// level and offset, and noise spikes merged into the half cycle around them.
#include "signal/edge_finder.h"

#include <gtest/gtest.h>

#include "signal_fixture.h"

namespace zoka::robust {
namespace {

// No smoothing and a narrow band: the edges are where the samples say.
constexpr DecoderSettings kSharp{0.0, 0.10, 1.42, false};

struct Recorder {
    std::vector<HalfCycle> Halves;
    std::vector<double> EdgeTimes;
    void Edge(const EdgeStep& step) {
        EdgeTimes.push_back(step.Time);
        if (step.Ended) Halves.push_back(*step.Ended);
    }
    void Wake() {}
};

Recorder FeedAll(EdgeFinder& edges, const std::vector<float>& samples) {
    Recorder recorder;
    // In pieces, as a file is read.
    for (std::size_t at = 0; at < samples.size(); at += 1000) {
        edges.Feed(std::span(samples).subspan(at, std::min<std::size_t>(1000, samples.size() - at)), recorder);
    }
    return recorder;
}

struct WaveCase {
    const char* name;
    double level, offset;
    bool startsHigh;
    double half;   // in samples
    double start;  // of the first half
};

TEST(EdgeFinder, PutsEdgesWhereASquareWaveCrossesItsCentre) {
    const WaveCase cases[] = {
        {"half scale, centred", 0.5, 0.0, true, 9.0, 100.5},
        {"2 % of full scale", 0.02, 0.0, true, 9.0, 100.0},
        {"a third of full scale above zero", 0.3, 1.0 / 3, true, 9.3, 100.25},
        {"below zero, inverted", 0.4, -0.5, false, 7.7, 100.8},
        {"quiet and offset", 0.01, 0.4, true, 11.35, 100.6},
        {"long half cycles", 0.5, 0.1, false, 40.1, 100.1},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::HalfList halves{c.start, {}};
        halves.Add(c.half, 1200);
        EdgeFinder edges(44100, kSharp, 0);
        edges.TuneFor(2 * c.half);
        const Recorder found = FeedAll(edges, test::SquareWave(halves, c.level, c.offset, c.startsHigh));
        // The levels settle first; after that every edge is in place.
        std::size_t checked = 0;
        for (const HalfCycle& half : found.Halves) {
            if (half.Start < c.start + 600 * c.half) continue;
            const double k = std::round((half.Start - c.start) / c.half);
            EXPECT_NEAR(half.Start, c.start + k * c.half, 0.2);
            EXPECT_NEAR(half.Length, c.half, 0.3);
            // Odd halves have the wave's second polarity.
            EXPECT_EQ(half.High, (static_cast<std::int64_t>(k) % 2 == 0) == c.startsHigh);
            ++checked;
        }
        EXPECT_GE(checked, 590u);
    }
}

struct SpikeCase {
    const char* name;
    double spike;  // samples of the opposite polarity inside one high half
    bool merged;
};

// Half cycles of 10 samples, with a lead cycle of 20 samples a noise spike
// is shorter than 2.4 samples.
TEST(EdgeFinder, MergesNoiseSpikesShorterThanTheGlitchLimit) {
    const SpikeCase cases[] = {
        {"one sample", 1, true},
        {"two samples", 2, true},
        {"three samples", 3, false},
        {"four samples", 4, false},
    };
    for (const SpikeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The spike sits in the middle of the 200th half, which is high.
        test::HalfList halves{100.5, {}};
        halves.Add(10, 200);
        const double before = (10 - c.spike) / 2;
        halves.Add(before);
        halves.Add(c.spike);
        halves.Add(10 - before - c.spike);
        halves.Add(10, 100);
        EdgeFinder edges(44100, kSharp, 0);
        edges.TuneFor(20);
        const Recorder found = FeedAll(edges, test::SquareWave(halves));

        const double spikeAt = 100.5 + 200 * 10;
        std::vector<HalfCycle> around;
        for (const HalfCycle& half : found.Halves) {
            if (half.Start >= spikeAt - 15 && half.Start < spikeAt + 15) around.push_back(half);
        }
        if (c.merged) {
            // The half before, the half with the spike, the half after: 10 each.
            ASSERT_EQ(around.size(), 3u);
            for (const HalfCycle& half : around) EXPECT_NEAR(half.Length, 10, 0.3);
            EXPECT_TRUE(around[1].High);
        } else {
            ASSERT_EQ(around.size(), 5u);
            EXPECT_NEAR(around[1].Length, before, 0.3);
            EXPECT_NEAR(around[2].Length, c.spike, 0.3);
            EXPECT_NEAR(around[3].Length, 10 - before - c.spike, 0.3);
        }
    }
}

// The integral over a stretch of one half cycle is the wave's level (less
// its centre) times the stretch's length, even across sample boundaries.
TEST(EdgeFinder, IntegratesTheSignalLessItsCentre) {
    test::HalfList halves{100.5, {}};
    halves.Add(9, 800);
    EdgeFinder edges(44100, kSharp, 0);
    edges.TuneFor(18);
    const double level = 0.25;
    FeedAll(edges, test::SquareWave(halves, level, 0.3, true, 0));
    const double lastHigh = 100.5 + 798 * 9;  // the last high half begins there
    const struct {
        double from, to, expected;
    } stretches[] = {
        {lastHigh + 1, lastHigh + 8, 7 * level},
        {lastHigh + 2.25, lastHigh + 3.75, 1.5 * level},
        {lastHigh + 9.5, lastHigh + 17, -7.5 * level},
        {lastHigh + 4, lastHigh + 14, (5 - 5) * level},
    };
    for (const auto& stretch : stretches) {
        EXPECT_NEAR(edges.Integral(stretch.from, stretch.to), stretch.expected, 0.04) << stretch.from - lastHigh;
    }
}

}  // namespace
}  // namespace zoka::robust

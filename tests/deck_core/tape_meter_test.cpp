// The deck's live display without its widgets: the counter, the map of a
// played tape's blocks, the level meter with its warnings, and the display
// through a run's pause, stop, eject and the next recording.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deck/core/tape_meter.h"
#include "signal/encoder.h"

namespace zoka {
namespace {

using Samples = std::vector<std::uint8_t>;

// A square wave around the centre line with `amplitude` (clamped to the
// 8-bit scale, as an overdriven input is), cycles of `cycle` samples.
Samples Square(int amplitude, std::int64_t count, int cycle = 22) {
    Samples samples(static_cast<std::size_t>(count));
    for (std::int64_t n = 0; n < count; ++n) {
        const int value = n % cycle < cycle / 2 ? 128 + amplitude : 128 - amplitude;
        samples[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
    return samples;
}

TEST(TapeCounter, ShowsWholeSecondsAndTurnsOverAfter999) {
    struct Case {
        std::int64_t Samples;
        const char* Shown;
    };
    // clang-format off
    const Case cases[] = {
        {-5, "000"},
        {0, "000"},
        {44099, "000"},
        {44100, "001"},
        {44100 * 42 + 7, "042"},
        {std::int64_t{44100} * 999, "999"},
        {std::int64_t{44100} * 1000, "000"},
        {std::int64_t{44100} * 1005, "005"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(CounterText(CounterSeconds(c.Samples)), c.Shown) << c.Samples;
}

TEST(TapeMap, SaysWhichBlockAndHowLongIsLeft) {
    // 31 blocks of 10 s each; 3:12 left is 118 s into the tape.
    std::vector<std::int64_t> starts;
    for (int n = 0; n < 31; ++n) starts.push_back(std::int64_t{n} * 10 * kMeterRate);
    const TapeMap map(starts, std::int64_t{310} * kMeterRate);
    EXPECT_EQ(map.Where(std::int64_t{118} * kMeterRate), "Block 12 of 31, 3:12 left");
    EXPECT_EQ(map.Where(0), "Block 1 of 31, 5:10 left");
    EXPECT_EQ(map.Where(std::int64_t{40} * kMeterRate - 1), "Block 4 of 31, 4:31 left");
    EXPECT_EQ(map.Where(std::int64_t{40} * kMeterRate), "Block 5 of 31, 4:30 left");
    // Past the end (the silence after the signal): the last block, nothing left.
    EXPECT_EQ(map.Where(std::int64_t{400} * kMeterRate), "Block 31 of 31, 0:00 left");
    EXPECT_EQ(TapeMap().Where(1000), "");
    EXPECT_EQ(TapeMap().BlockAt(1000), 0);
}

TEST(TapeMap, FindsTheBlocksOfTheEncodersSignal) {
    // Three blocks, one all ones and one all zeros: bits whose cycles are
    // flat for longest must not be taken for a gap.
    const std::vector<std::vector<std::uint8_t>> blocks = {
        std::vector<std::uint8_t>(300, 0x00), std::vector<std::uint8_t>(40, 0xFF), {0x00, 0x6A, 0x01, 0x02}};
    Samples signal;
    std::vector<std::int64_t> expected;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        expected.push_back(static_cast<std::int64_t>(signal.size()));
        Samples piece;
        EncodeBlock(blocks[n], n > 0, CycleLengthsFor(TapeSpeed::Half), piece);
        signal.insert(signal.end(), piece.begin(), piece.end());
    }
    const TapeMap map = TapeMap::OfSignal(signal, kGapSamples);
    ASSERT_EQ(map.Blocks(), 3);
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(map.BlockAt(expected[n]), static_cast<int>(n + 1));
        if (n > 0) {
            EXPECT_EQ(map.BlockAt(expected[n] - 1), static_cast<int>(n));
        }
    }
}

TEST(TapeMap, RunsShorterThanAGapOrAtTheStartAreNoBlock) {
    Samples signal = Square(30, 500);
    const Samples flat(999, 151);
    signal.insert(signal.end(), flat.begin(), flat.end());  // one short of a gap
    const Samples tail = Square(30, 500);
    signal.insert(signal.end(), tail.begin(), tail.end());
    EXPECT_EQ(TapeMap::OfSignal(signal, 1000).Blocks(), 1);

    signal.insert(signal.begin() + 500, 151);  // now a gap
    EXPECT_EQ(TapeMap::OfSignal(signal, 1000).Blocks(), 2);

    Samples leading(5000, 128);  // silence before the first block starts it
    leading.insert(leading.end(), tail.begin(), tail.end());
    EXPECT_EQ(TapeMap::OfSignal(leading, 1000).Blocks(), 1);
    EXPECT_EQ(TapeMap::OfSignal({}, 1000).Blocks(), 0);
}

TEST(LevelMeter, ReadsThePeakAndLightsThreeDecibelsALight) {
    struct Case {
        const char* Name;
        int Amplitude;
        int Lit;
        bool Clipped;
    };
    // clang-format off
    const Case cases[] = {
        {"silence",          0,   0,  false},
        {"hiss",             2,   0,  false},
        {"quiet",            5,   1,  false},  // -28 dBFS
        {"the deck's own",   24,  6,  false},  // the encoder's 151/104
        {"good",             64,  8,  false},  // -6 dBFS
        {"just below full",  126, 10, false},
        {"clipped",          200, 11, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        LevelMeter meter;
        meter.Feed(Square(c.Amplitude, 2205));
        const LevelMeter::Reading reading = meter.TakeReading();
        EXPECT_NEAR(reading.Peak, std::min(128, c.Amplitude) / 128.0, 1e-9) << c.Name;
        EXPECT_EQ(reading.Clipped, c.Clipped) << c.Name;
        EXPECT_EQ(LitSegments(reading, 11), c.Lit) << c.Name;
        // A reading covers what was fed since the last one.
        EXPECT_EQ(meter.TakeReading().Peak, 0.0) << c.Name;
    }
}

TEST(LevelMeter, ClippingIsTheEndOfTheScaleHeldAndIsWarnedOnce) {
    LevelMeter meter;
    meter.Feed(Samples{128, 255, 255, 128, 0, 0, 128});  // touched, not held
    EXPECT_FALSE(meter.TakeReading().Clipped);
    EXPECT_FALSE(meter.TakeClippingWarning());
    meter.Feed(Samples{255, 255, 0, 0, 255, 255});  // alternating ends are no run
    EXPECT_FALSE(meter.TakeClippingWarning());

    meter.Feed(Samples{0, 0, 0});
    EXPECT_TRUE(meter.TakeReading().Clipped);
    EXPECT_TRUE(meter.TakeClippingWarning());
    meter.Feed(Square(300, 44100));
    EXPECT_TRUE(meter.TakeReading().Clipped);
    EXPECT_FALSE(meter.TakeClippingWarning());

    meter.Rearm();
    EXPECT_FALSE(meter.TakeClippingWarning());
    meter.Feed(Samples{255, 255, 255});
    EXPECT_TRUE(meter.TakeClippingWarning());
}

TEST(LevelMeter, TenSecondsNearSilenceIsWarnedOnce) {
    LevelMeter meter;
    const Samples hiss = Square(LevelMeter::kSilenceLimit, kMeterRate);
    for (int second = 0; second < 9; ++second) meter.Feed(hiss);
    meter.Feed(Samples(kMeterRate - 1, 128));
    EXPECT_FALSE(meter.TakeSilenceWarning());
    meter.Feed(Samples{129});
    EXPECT_TRUE(meter.TakeSilenceWarning());
    for (int second = 0; second < 12; ++second) meter.Feed(hiss);
    EXPECT_FALSE(meter.TakeSilenceWarning());

    // A signal in between starts the count again.
    meter.Rearm();
    for (int second = 0; second < 9; ++second) meter.Feed(hiss);
    meter.Feed(Samples{128 + LevelMeter::kSilenceLimit + 1});
    for (int second = 0; second < 9; ++second) meter.Feed(hiss);
    EXPECT_FALSE(meter.TakeSilenceWarning());
    meter.Feed(hiss);
    EXPECT_TRUE(meter.TakeSilenceWarning());
}

// Feeds `seconds` of `samples` (one second long) in twentieths, as the deck
// does, collecting the lines.
std::vector<std::string> Feed(LiveTape& live, const Samples& second, int seconds, std::int64_t& position) {
    std::vector<std::string> lines;
    const std::size_t piece = second.size() / 20;
    for (int s = 0; s < seconds; ++s) {
        for (std::size_t at = 0; at < second.size(); at += piece) {
            position += static_cast<std::int64_t>(piece);
            const auto more =
                live.Advance(std::span(second).subspan(at, std::min(piece, second.size() - at)), position);
            lines.insert(lines.end(), more.begin(), more.end());
        }
    }
    return lines;
}

TEST(LiveTape, RecordingAtThreeLevels) {
    struct Case {
        const char* Name;
        int Amplitude;
        int Lit;
        bool Clipping;
        std::vector<std::string> Lines;
    };
    const std::string clipping = "..Input clipping: lower the input level";
    const std::string silent = "..Input silent: check the cable and the input";
    const Case cases[] = {
        {"quiet", 1, 0, false, {silent}},
        {"good", 64, 8, false, {}},
        {"clipped", 400, 11, true, {clipping}},
    };
    for (const Case& c : cases) {
        LiveTape live;
        live.StartRecording();
        std::int64_t position = 0;
        const std::vector<std::string> lines = Feed(live, Square(c.Amplitude, kMeterRate), 12, position);
        EXPECT_EQ(lines, c.Lines) << c.Name;
        const LiveTape::View view = live.Current();
        EXPECT_EQ(view.Lit, c.Lit) << c.Name;
        EXPECT_EQ(view.Clipping, c.Clipping) << c.Name;
        EXPECT_EQ(view.Counter, 12) << c.Name;
        EXPECT_TRUE(view.Turning) << c.Name;
        EXPECT_EQ(view.Where, "Recording, 0:12 so far") << c.Name;
    }
}

TEST(LiveTape, CounterHoldsOnPauseAndStopAndStartsAgainAtZero) {
    LiveTape live;
    live.StartRecording();
    std::int64_t position = 0;
    const Samples loud = Square(400, kMeterRate);
    EXPECT_EQ(Feed(live, loud, 3, position).size(), 1u);

    live.Hold();
    LiveTape::View view = live.Current();
    EXPECT_EQ(view.Counter, 3);
    EXPECT_FALSE(view.Turning);
    EXPECT_EQ(view.Lit, 0);
    live.Resume();
    EXPECT_TRUE(Feed(live, loud, 2, position).empty()) << "clipping is warned once a recording";
    live.Stop();
    EXPECT_EQ(live.Current().Counter, 5);
    EXPECT_FALSE(live.Current().Turning);

    // The next recording counts from zero and may warn again.
    live.StartRecording();
    EXPECT_EQ(live.Current().Counter, 0);
    position = 0;
    EXPECT_EQ(Feed(live, loud, 1, position).size(), 1u);

    live.Eject();
    view = live.Current();
    EXPECT_EQ(view.Counter, 0);
    EXPECT_EQ(view.Lit, 0);
    EXPECT_FALSE(view.Turning);
    EXPECT_EQ(view.Where, "");
    live.Resume();
    EXPECT_FALSE(live.Current().Turning) << "no tape, no run to resume";
}

TEST(LiveTape, PlaybackReportsEachNewBlockOnce) {
    LiveTape live;
    // Three blocks of 2, 3 and 1 s.
    live.StartPlayback(TapeMap({0, 2 * kMeterRate, 5 * kMeterRate}, 6 * kMeterRate));
    std::int64_t position = 0;
    const Samples signal = Square(24, kMeterRate);
    std::vector<std::string> lines = live.Advance({}, 0);
    const std::vector<std::string> expected = {"..Block 1 of 3, 0:06 left", "..Block 2 of 3, 0:04 left",
                                               "..Block 3 of 3, 0:01 left"};
    const std::vector<std::string> more = Feed(live, signal, 6, position);
    lines.insert(lines.end(), more.begin(), more.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(live.Current().Lit, 6);
    EXPECT_EQ(live.Current().Where, "Block 3 of 3, 0:00 left");
}

// The deck's own signal of two blocks, and a playback of it fed to `live`
// the way a sound device reports it: pieces of uneven length at each
// reading, often none for a few readings in a row, sometimes less than a
// cycle. `each` sees the view after every reading.
template <typename Each>
void PlayInPieces(LiveTape& live, Each each) {
    Samples signal;
    for (int block = 0; block < 2; ++block) {
        Samples piece;
        EncodeBlock(std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(0x5A + block)), block > 0,
                    CycleLengthsFor(TapeSpeed::Normal), piece);
        signal.insert(signal.end(), piece.begin(), piece.end());
    }
    live.StartPlayback(TapeMap::OfSignal(signal, kGapSamples));
    // clang-format off
    const std::size_t pieces[] = {0, 0, 0, 4410, 0, 5, 1, 2205, 0, 0, 0, 9, 6615, 3, 0, 1500, 0, 0, 2900, 7};
    // clang-format on
    std::size_t at = 0;
    for (std::size_t n = 0; at < signal.size(); ++n) {
        const std::size_t length = std::min(pieces[n % std::size(pieces)], signal.size() - at);
        live.Advance(std::span(signal).subspan(at, length), static_cast<std::int64_t>(at + length));
        at += length;
        each(live.Current());
    }
}

TEST(LiveTape, PlayingTheDecksOwnSignalInUnevenPiecesHoldsTheMeterSteady) {
    LiveTape live;
    bool started = false;
    int readings = 0;
    PlayInPieces(live, [&](const LiveTape::View& view) {
        // Until the first samples arrive the meter has nothing to show.
        started = started || view.Lit > 0;
        if (!started) return;
        ++readings;
        EXPECT_EQ(view.Lit, 6) << "reading " << readings << ", " << view.Where;
        EXPECT_FALSE(view.Clipping) << "reading " << readings;
    });
    EXPECT_GT(readings, 100) << "the whole playback was read";
}

TEST(LiveTape, TheMeterFallsBackSoonAfterTheSignalStopsAndShowsAHigherPeakAtOnce) {
    const Samples silence(2205, 128);
    struct Case {
        const char* Name;
        Samples Louder;
        int Lit;
        bool Clipping;
    };
    const Case cases[] = {
        {"a louder signal", Square(64, 300), 8, false},
        {"a clipped one, however short", Samples{128, 0, 0, 0, 128}, 11, true},
    };
    for (const Case& c : cases) {
        LiveTape live;
        PlayInPieces(live, [](const LiveTape::View&) {});
        ASSERT_EQ(live.Current().Lit, 6) << c.Name;
        std::int64_t position = 1 << 24;

        // A higher peak shows on the very reading it came in.
        live.Advance(c.Louder, position += static_cast<std::int64_t>(c.Louder.size()));
        EXPECT_EQ(live.Current().Lit, c.Lit) << c.Name;
        EXPECT_EQ(live.Current().Clipping, c.Clipping) << c.Name;

        // Silence after it: the meter holds a moment, never rises, and is
        // dark within the hold and a reading or two.
        int last = live.Current().Lit;
        for (int reading = 1; reading <= LiveTape::kHoldReadings + 2; ++reading) {
            live.Advance(silence, position += static_cast<std::int64_t>(silence.size()));
            const LiveTape::View view = live.Current();
            EXPECT_LE(view.Lit, last) << c.Name << ", reading " << reading;
            last = view.Lit;
        }
        EXPECT_EQ(live.Current().Lit, 0) << c.Name;
        EXPECT_FALSE(live.Current().Clipping) << c.Name;
    }
}

TEST(LiveTape, AGapSaysWhenAndWhichBlockToPlayAgainAndTheRunIsNoLongerClean) {
    LiveTape live;
    // Blocks at 0, 10 s and 2:30.
    live.StartPlayback(TapeMap({0, 10 * kMeterRate, 150 * kMeterRate}, 200 * kMeterRate));
    EXPECT_TRUE(live.Clean());
    EXPECT_EQ(live.Gap(9 * kMeterRate), "..Playback gap at 0:09, in block 1: play the tape again from block 1");
    EXPECT_EQ(live.Gap(151 * kMeterRate + 20),
              "..Playback gap at 2:31, in block 3: play the tape again from block 3");
    EXPECT_FALSE(live.Clean());
    live.StartPlayback(TapeMap({0}, kMeterRate));
    EXPECT_TRUE(live.Clean()) << "a new run starts clean";
}

TEST(LiveTape, AReadingThatStepsBackNeitherWindsTheTapeBackNorRepeatsABlock) {
    LiveTape live;
    live.StartPlayback(TapeMap({0, 2 * kMeterRate}, 4 * kMeterRate));
    EXPECT_EQ(live.Advance({}, 0), (std::vector<std::string>{"..Block 1 of 2, 0:04 left"}));
    EXPECT_EQ(live.Advance({}, 3 * kMeterRate), (std::vector<std::string>{"..Block 2 of 2, 0:01 left"}));
    // A sound device that counts what it still holds as unplayed while it
    // pauses reads a little less than before.
    EXPECT_TRUE(live.Advance({}, 2 * kMeterRate - 100).empty());
    EXPECT_EQ(live.Current().Counter, 3);
    EXPECT_EQ(live.Current().Where, "Block 2 of 2, 0:01 left");
}

}  // namespace
}  // namespace zoka

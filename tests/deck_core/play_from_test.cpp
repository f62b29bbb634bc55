// "Play from": the menu's items for each file of a tape, and the live
// display following a playback from a file as a part of the whole tape.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/block_fixture.h"
#include "deck/core/play_from.h"
#include "format/tape_format.h"
#include "support/tape_builder.h"

namespace zoka {
namespace {

using test::Bytes;

const std::vector<Bytes> kBlocks = test::FourFileBlocks();

TapeContents FourFiles() { return TapeContents(TapeFormat::Parse(test::TapeOfBlocks(kBlocks))); }

// The encoder's signal of blocks `first` to `last` (1 for the first), each
// as it is in the whole tape's signal.
Bytes Signal(std::size_t first, std::size_t last, TapeSpeed speed) {
    Bytes signal;
    for (std::size_t n = first; n <= last; ++n) {
        std::vector<std::uint8_t> samples;
        EncodeBlock(kBlocks[n - 1], n > 1, CycleLengthsFor(speed), samples);
        signal.insert(signal.end(), samples.begin(), samples.end());
    }
    return signal;
}

TEST(PlayFromItems, NameEachFileWithItsSizeAndWhereItStartsAtTheChosenSpeed) {
    const TapeContents contents = FourFiles();
    for (const TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Max}) {
        const std::vector<std::string> items = PlayFromItems(contents, speed);
        const std::vector<std::string> expected = {
            "1  GAME1  (300 bytes, starts at 0:00)",
            "2  GAME2  (700 bytes, starts at " + ClockText(static_cast<std::int64_t>(Signal(1, 2, speed).size())) + ")",
            "3  LOADER  (90 bytes, starts at " + ClockText(static_cast<std::int64_t>(Signal(1, 4, speed).size())) + ")",
            "4  GAME4  (4596 bytes, starts at " + ClockText(static_cast<std::int64_t>(Signal(1, 6, speed).size())) +
                ")"};
        EXPECT_EQ(items, expected);
    }
    // The times differ between speeds, so the speed is the chosen one.
    EXPECT_NE(PlayFromItems(contents, TapeSpeed::Half)[3], PlayFromItems(contents, TapeSpeed::Max)[3]);
    // Blocks before any header are a file too.
    const TapeContents headless(TapeFormat::Parse(test::TapeOfBlocks({test::DataBlock(Bytes(1, 7))})));
    EXPECT_EQ(PlayFromItems(headless, TapeSpeed::Normal),
              std::vector<std::string>{"1  no header  (1 byte, starts at 0:00)"});
}

// Played from file 3, the counter starts at that file's time in the whole
// tape, and the blocks are counted among the whole tape's: the first one
// played is block 5 of 9.
TEST(PlayedFromFile, TheLiveDisplayCountsTheWholeTapesTimeAndBlocks) {
    const TapeContents contents = FourFiles();
    const PlayedFrom played = PlayedFromFile(contents, TapeSpeed::Normal, 3);
    const auto before = static_cast<std::int64_t>(Signal(1, 4, TapeSpeed::Normal).size());
    const Bytes rest = Signal(5, 9, TapeSpeed::Normal);
    const std::int64_t total = before + static_cast<std::int64_t>(rest.size());
    EXPECT_EQ(played.Start, before);

    LiveTape live;
    live.StartPlayback(played.Map, played.Start);
    EXPECT_EQ(live.Current().Counter, CounterSeconds(before));
    EXPECT_NE(live.Current().Counter, 0);
    std::vector<std::string> lines = live.Advance({}, 0);
    const std::int64_t left = (total - before + kMeterRate - 1) / kMeterRate;
    EXPECT_EQ(live.Current().Where, "Block 5 of 9, " + std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                                        std::to_string(left % 60) + " left");

    // The played signal in pieces of a second: each block of the rest is
    // named once, in order, and the counter ends where the tape ends.
    for (std::size_t at = 0; at < rest.size(); at += kMeterRate) {
        const std::size_t length = std::min<std::size_t>(kMeterRate, rest.size() - at);
        const std::vector<std::string> more =
            live.Advance(std::span(rest).subspan(at, length), static_cast<std::int64_t>(at + length));
        lines.insert(lines.end(), more.begin(), more.end());
    }
    ASSERT_EQ(lines.size(), 5U);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("..Block " + std::to_string(5 + i) + " of 9, ")) << lines[i];
    }
    EXPECT_EQ(live.Current().Counter, CounterSeconds(total));
    EXPECT_EQ(live.Current().Where, "Block 9 of 9, 0:00 left");

    // A break in the sound is placed on the whole tape too.
    const std::int64_t second = 2 * kMeterRate;
    const std::int64_t at = (before + second) / kMeterRate;
    EXPECT_EQ(live.Gap(second), "..Playback gap at " + std::to_string(at / 60) + ":" + (at % 60 < 10 ? "0" : "") +
                                    std::to_string(at % 60) + ", in block 5: play the tape again from block 5");

    // A recording after it counts from 000 again.
    live.StartRecording();
    EXPECT_EQ(live.Current().Counter, 0);
}

}  // namespace
}  // namespace zoka

/*
 * Checks WAV output and input byte for byte, with a recording deck collecting the report lines and
 * file names. Writing has a fixed order: CreateOutput writes a 44-byte header with no data,
 * AppendSamples adds the current buffer, and FinishOutput brings the header's sizes up to date.
 * Reading is done by the constructor that takes only a path.
 */
#include "tape/wave_format.h"

#include <gtest/gtest.h>

#include "support/recording_deck.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "tape/conversion.h"

namespace zoka {
namespace {

using test::Bytes;

class WaveFormatTest : public ::testing::Test {
protected:
    test::RecordingDeck deck;
    // Declared after the deck it is built on, so it is destroyed first and never outlives it.
    ScopedDeck installed{deck};
    test::TempTree tree;
    void SetUp() override { deck.TempFolder = tree.Folder(); }
};

TEST_F(WaveFormatTest, RecordPathLeavesAHeaderOnlyFileThatFixesTheFormat) {
    Conversion conversion("~zokamp.wav", kSampleRate, 1, 1);
    conversion.CreateOutput();
    ASSERT_TRUE(conversion.Valid);
    ASSERT_TRUE(conversion.FileHandle.Close());
    conversion.SetPlayerFile();
    // Numbers are little-endian: 36 is the 44-byte header less its first 8 bytes, and 0x44 0xAC is
    // 44100. The byte rate repeats it, since a frame is one channel of one byte.
    const Bytes expected{'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         16,  0,   0,   0,   1,  0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0,
                         1,   0,   8,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_EQ(test::ReadFile(tree / "~zokamp.wav"), expected);
    EXPECT_EQ(deck.Lines, std::vector<std::string>{"....RIFF header written"});
    EXPECT_EQ(deck.TempWaveFile, tree.Folder() + "~zokamp.wav");
    EXPECT_EQ(deck.PlayerFileName, tree.Folder() + "~zokamp.wav");
}

TEST_F(WaveFormatTest, FinishingPatchesBothSizesAfterAppends) {
    WaveFormat wave("out.wav", kSampleRate, 1, 1);
    wave.CreateOutput();
    for (std::int32_t count : {10, 0, 5}) {
        wave.Samples = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(count) + 1);
        wave.DataLength = count;
        ASSERT_TRUE(wave.AppendSamples());
    }
    ASSERT_TRUE(wave.FinishOutput());
    const Bytes file = test::ReadFile(tree / "out.wav");
    // 44 + 10 + 0 + 5 = 59, and the RIFF size is 59 - 8 = 51. The data size must be the sum, 15,
    // though DataLength last held 5.
    ASSERT_EQ(file.size(), 59u);
    EXPECT_EQ(file[4], 51);
    EXPECT_EQ(file[40], 15);
    EXPECT_EQ(deck.Lines, (std::vector<std::string>{"....RIFF header written", "..Audio built", "Process complete"}));
}

TEST_F(WaveFormatTest, ReadingTakesEveryByteAfterTheHeaderAsASample) {
    Bytes file = test::WaveFile({1, 2, 3});
    test::WriteFile(tree / "in.wav", file);
    WaveFormat wave((tree / "in.wav").string());
    ASSERT_TRUE(wave.Valid);
    EXPECT_EQ(wave.DataLength, 3);
    EXPECT_EQ(wave.Samples[2], 3);
    EXPECT_TRUE(wave.WaveName.empty());

    test::WriteFile(tree / "header.wav", Bytes(file.begin(), file.begin() + 44));
    WaveFormat empty((tree / "header.wav").string());
    EXPECT_TRUE(empty.Valid);
    EXPECT_EQ(empty.DataLength, 0);
    EXPECT_TRUE(deck.Lines.empty());
}

TEST(EmitCycle, OddLengthsGiveTheLowHalfOneMoreSample) {
    WaveFormat wave("x.wav", kSampleRate, 1, 1);
    wave.Samples = std::make_unique<std::uint8_t[]>(32);
    // 15 splits into 7 high samples and 8 low ones; 2 splits evenly. The second cycle starts where
    // the first ended, so the position reaches 17.
    wave.EmitCycle(15);
    wave.EmitCycle(2);
    EXPECT_EQ(wave.SamplePos, 17);
    EXPECT_EQ(test::Runs(std::span(wave.Samples.get(), 17)),
              (std::vector<std::pair<std::uint8_t, std::size_t>>{{151, 7}, {104, 8}, {151, 1}, {104, 1}}));
}

}  // namespace
}  // namespace zoka

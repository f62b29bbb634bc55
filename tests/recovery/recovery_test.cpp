// Recovering a recording as the deck and zoka-tape run it: the report, the
// tape file written, the save dialog, and the command's exit status.
#include "tape/recovery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "recordings.h"
#include "support/recording_deck.h"
#include "support/run_command.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Damage;
using Lines = std::vector<std::string>;

// The short tape through a sound card: 16-bit stereo at 48000 samples per
// second, a little noise.
Bytes StereoRecording(const std::vector<std::pair<double, double>>& dropouts = {}) {
    Damage damage;
    damage.Rate = 48000;
    damage.Left.NoiseSnrDb = 30;
    damage.Left.Dropouts = dropouts;
    damage.Right = damage.Left;
    return test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage);
}

// Seconds into the short tape's signal at Normal speed where the second
// block's second chunk is.
constexpr double kSecondChunkSeconds = 7.3;

class RecoveryTest : public ::testing::Test {
protected:
    test::RecordingDeck deck;
    ScopedDeck installed{deck};
    test::TempTree tree;

    void SetUp() override {
        deck.TempFolder = tree.Folder();
        startFolder_ = fs::current_path();
    }
    // The save dialog makes the chosen file's folder current, as a desktop one does.
    void TearDown() override { fs::current_path(startFolder_); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        test::WriteFile(tree / name, bytes);
        return (tree / name).string();
    }

private:
    fs::path startFolder_;
};

TEST_F(RecoveryTest, ReportsEveryBlockAndSavesTheTapeFile) {
    const std::string wave = Write("Game.wav", StereoRecording());
    deck.Save.Answers.push_back({(tree / "game.tap").string()});
    deck.Lines = {"earlier run"};
    const Recovery recovery = RecoverRecording(wave);

    EXPECT_EQ(recovery.Result, Recovery::Outcome::Good);
    char length[16];
    std::snprintf(length, sizeof length, "%.1f", recovery.Layout.Seconds());
    EXPECT_EQ(deck.Lines, (Lines{"Processing file:", "GAME.WAV",
                                 "..Format: 16-bit stereo PCM at 48000 samples per second, " + std::string(length) +
                                     " s",
                                 "..Recovering TAPE data",
                                 "....Block 1: header \"TEST\", 1 of 1 chunks good, speed x1.00, at 0.00 s",
                                 "....Block 2: data, 2 of 2 chunks good, speed x1.00, at 4.35 s",
                                 "..Recovery complete", "..2 blocks: 2 good, 0 failed", "..Saving TEMP file",
                                 "..File: " + (tree / "game.tap").string() + " saved", "Process complete"}));
    EXPECT_EQ(deck.LogEmptied, 1);
    EXPECT_EQ(deck.Repaints, 1);
    // The same tape file the blocks came from: zero description, the table, the blocks.
    EXPECT_EQ(test::ReadFile(tree / "game.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_FALSE(fs::exists(tree / "~zokamp.tap"));
}

TEST_F(RecoveryTest, FailedBlocksAreMarkedAndKept) {
    const std::string wave = Write("damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    deck.Save.Answers.push_back({(tree / "damaged.tap").string()});
    const Recovery recovery = RecoverRecording(wave);

    EXPECT_EQ(recovery.Result, Recovery::Outcome::Failed);
    ASSERT_GE(deck.Lines.size(), 8u);
    EXPECT_EQ(deck.Lines[5], "....Block 2: data, 1 of 2 chunks good, speed x1.00, at 4.35 s: FAILED");
    EXPECT_EQ(deck.Lines[7], "..2 blocks: 1 good, 1 failed");
    EXPECT_EQ(deck.Lines.back(), "Process complete");
    const std::vector<Bytes> saved = test::BlocksOf(test::ReadFile(tree / "damaged.tap"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], test::ShortTapeBlocks()[0]);
    EXPECT_EQ(saved[1], recovery.Tape.Blocks[1].Bytes);
}

TEST_F(RecoveryTest, CancelledSaveLeavesTheTemporaryTape) {
    const Recovery recovery = RecoverRecording(Write("x.wav", StereoRecording()));
    EXPECT_EQ(recovery.Result, Recovery::Outcome::Good);
    EXPECT_EQ(deck.Save.Executions, 1);
    EXPECT_EQ(Lines(deck.Lines.end() - 2, deck.Lines.end()), (Lines{"..File not saved", "Process complete"}));
    EXPECT_EQ(test::ReadFile(tree / "~zokamp.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
}

TEST_F(RecoveryTest, NothingFoundAsksForNoName) {
    const Recovery recovery = RecoverRecording(Write("silence.wav", test::WaveFile(Bytes(100000, 128))));
    EXPECT_EQ(recovery.Result, Recovery::Outcome::NothingFound);
    EXPECT_EQ(Lines(deck.Lines.begin() + 3, deck.Lines.end()),
              (Lines{"..Recovering TAPE data", "..Recovery complete", "..No TAPE data found", "Process aborted"}));
    EXPECT_EQ(deck.Save.Executions, 0);
    EXPECT_FALSE(fs::exists(tree / "~zokamp.tap"));
}

TEST_F(RecoveryTest, UnreadableRecordingsSayWhy) {
    Bytes twelveBit = test::WaveFile(Bytes(100, 0), 1, 44100, 12);
    const Recovery recovery = RecoverRecording(Write("odd.wav", twelveBit));
    EXPECT_EQ(recovery.Result, Recovery::Outcome::Unreadable);
    EXPECT_EQ(deck.Lines,
              (Lines{"Processing file:", "ODD.WAV",
                     "..WAVE not readable: 12-bit PCM: only 8, 16, 24 and 32-bit PCM and 32-bit floating-point "
                     "samples can be read",
                     "Can't read WAVE", "Process TERMINATED"}));
    RecoverRecording((tree / "none.wav").string());
    EXPECT_EQ(deck.Lines.at(2), "..WAVE not readable: can't open " + (tree / "none.wav").string());
}

TEST_F(RecoveryTest, UnwritableTemporaryTapeIsReported) {
    deck.TempFolder = (tree / "no such folder").string() + "/";
    const Recovery recovery = RecoverRecording(Write("x.wav", StereoRecording()));
    EXPECT_EQ(recovery.Result, Recovery::Outcome::NotSaved);
    EXPECT_EQ(Lines(deck.Lines.end() - 2, deck.Lines.end()), (Lines{"Can't create TAPE", "Process TERMINATED"}));
    EXPECT_EQ(deck.Save.Executions, 0);
}

TEST_F(RecoveryTest, TheDeckItemAsksForAnyFileThenRecoversIt) {
    const std::string wave = Write("Game.wav", StereoRecording());
    deck.Open.Answers.push_back({wave});
    deck.Save.Answers.push_back({(tree / "game.tap").string()});
    RecoverRecordingFile();
    EXPECT_EQ(deck.Open.FilterIndexesSeen, (std::vector<int>{2}));  // "All files"
    EXPECT_EQ(deck.Open.FilterIndex, 1);
    EXPECT_EQ(deck.Lines.back(), "Process complete");
    EXPECT_EQ(test::ReadFile(tree / "game.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));

    deck.Lines = {"kept"};
    RecoverRecordingFile();  // cancelled
    EXPECT_EQ(deck.Open.Executions, 2);
    EXPECT_EQ(deck.Lines, (Lines{"kept"}));
    EXPECT_EQ(deck.Save.Executions, 1);
}

class RecoverCommandTest : public test::ToolTest {
protected:
    test::CommandResult Recover(const std::string& arguments) { return Tool("recover " + arguments); }
};

TEST_F(RecoverCommandTest, ExitStatusSaysWhetherEveryChunkPassed) {
    test::WriteFile(tree / "good.wav", StereoRecording());
    test::WriteFile(tree / "damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    test::WriteFile(tree / "silence.wav", test::WaveFile(Bytes(50000, 128)));
    test::WriteFile(tree / "odd.wav", test::WaveFile(Bytes(100, 0), 3, 44100, 16));

    test::CommandResult result = Recover("good.wav good.tap");
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Lines().back(), "Process complete");
    EXPECT_EQ(test::ReadFile(tree / "good.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));

    EXPECT_EQ(Recover("damaged.wav damaged.tap").Status, 1);
    EXPECT_TRUE(fs::exists(tree / "damaged.tap"));
    EXPECT_EQ(Recover("silence.wav silence.tap").Status, 3);
    EXPECT_FALSE(fs::exists(tree / "silence.tap"));
    result = Recover("odd.wav odd.tap");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Lines().at(2), "..WAVE not readable: 3 channels: only mono and stereo files can be read");
    EXPECT_EQ(Recover("good.wav").Status, 2);
    EXPECT_EQ(Recover("--plot").Status, 2);
}

TEST_F(RecoverCommandTest, PlotShowsTheHistogramAndEachFailedBlock) {
    test::WriteFile(tree / "damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    const test::CommandResult result = Recover("--plot plot.svg damaged.wav damaged.tap");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Lines().back(), "Plot: plot.svg written");
    const Bytes bytes = test::ReadFile(tree / "plot.svg");
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("DAMAGED.WAV: 16-bit stereo PCM at 48000 samples per second"), std::string::npos);
    // Histogram bars around the Normal lead cycle (408 microseconds).
    EXPECT_NE(svg.find("<title>405 us: "), std::string::npos);
    // One strip, for block 2, at its second chunk.
    EXPECT_EQ(svg.find("Block 1 ("), std::string::npos);
    const std::size_t strip = svg.find("Block 2 (left channel): first bad chunk at 7.2");
    EXPECT_NE(strip, std::string::npos);
    EXPECT_NE(svg.find("<polyline", strip), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace zoka

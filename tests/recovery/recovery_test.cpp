// Recovering a recording as the deck and zoka-tape run it: the report, the
// tape file written, the name asked for, and the command's exit status.
#include "operations/recovery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "recordings.h"
#include "support/recording_reporter.h"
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
    // Every setting not assigned here keeps its default. Each dropout is a pair of start and end
    // in seconds, so {7.3, 7.32} is a gap of 20 ms.
    Damage damage;
    damage.Rate = 48000;
    damage.Left.NoiseSnrDb = 30;
    damage.Left.Dropouts = dropouts;
    // Copied only after the left channel is complete, so both channels get the same noise level
    // and the same dropouts. Copied any earlier, the right channel would lack the dropouts, and a
    // chunk meant to be lost could still be whole there.
    damage.Right = damage.Left;
    return test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage);
}

// Seconds into the short tape's signal at Normal speed where the second
// block's second chunk is.
constexpr double kSecondChunkSeconds = 7.3;

// Runs the recovery in process, with the report, the save question and the folders under the
// test's control. The recordings, the temporary tape and, in most tests, the saved tape share one
// folder.
class RecoveryTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    // With Answer left unset the save counts as declined; a test that wants a tape file sets
    // Answer before it recovers. Asked counts how often the name was requested, so 0 shows that
    // the recovery ended before that step.
    test::ScriptedSaveName save;
    test::TempTree tree;
    // Initialised from tree, so it must stay declared after it: members are built in the order of
    // their declaration.
    fs::path tempFolder = tree.Root();

    std::string Write(const std::string& name, const Bytes& bytes) {
        test::WriteFile(tree / name, bytes);
        return (tree / name).string();
    }

    // A single recording is passed as a list of one take. The request is built anew at each call,
    // so a change to tempFolder or save.Answer made before the call takes effect.
    Recovery Recover(const fs::path& recording) {
        return RecoverRecording(RecoverRequest{{recording}, tempFolder, save.Chooser()}, reporter);
    }
    Recovery RecoverTakes(const std::vector<fs::path>& takes) {
        return RecoverRecording(RecoverRequest{takes, tempFolder, save.Chooser()}, reporter);
    }
};

// Seconds into the short tape's signal where the header block's data is.
constexpr double kHeaderDataSeconds = 2.05;

// Pins the whole report of a good recovery line by line. Other tests here pick lines by index from
// the same layout: 0 to 2 are the heading, name and format, 3 starts the recovery, 4 and 5 are the
// blocks, 7 is the total.
TEST_F(RecoveryTest, ReportsEveryBlockAndSavesTheTapeFile) {
    const std::string wave = Write("Game.wav", StereoRecording());
    save.Answer = tree / "game.tap";
    const Recovery recovery = Recover(wave);

    EXPECT_EQ(recovery.Result, Recovery::Verdict::Good);
    char length[16];
    // The length comes from the layout that the recovery itself returned, rounded to one decimal,
    // so the test checks how it is printed and not how long the encoded signal is.
    std::snprintf(length, sizeof length, "%.1f", recovery.Layout.Seconds());
    EXPECT_EQ(
        reporter.Lines,
        (Lines{"Processing file:", "GAME.WAV",
               "..Format: 16-bit stereo PCM at 48000 samples per second, " + std::string(length) + " s",
               "..Recovering TAPE data", "....Block 1: header \"TEST\", 1 of 1 chunks good, speed x1.00, at 0.00 s",
               "....Block 2: data, 2 of 2 chunks good, speed x1.00, at 4.35 s", "..Recovery complete",
               "..2 blocks: 2 good, 0 failed", "..Saving TEMP file",
               "..File: " + (tree / "game.tap").string() + " saved", "Process complete"}));
    EXPECT_TRUE(reporter.Messages.empty());
    EXPECT_EQ(save.Asked, 1);
    EXPECT_EQ(recovery.Ended.End, Ending::Complete);
    EXPECT_EQ(recovery.Ended.Produced, tree / "game.tap");
    EXPECT_TRUE(recovery.Ended.TempFile.empty());
    // The same tape file the blocks came from: zero description, the table, the blocks.
    EXPECT_EQ(test::ReadFile(tree / "game.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
    // The temporary tape was made in this same folder, because tempFolder is the tree's root;
    // after a successful save it must be gone.
    EXPECT_FALSE(fs::exists(tree / "~zokamp.tap"));
}

TEST_F(RecoveryTest, FailedBlocksAreMarkedAndKept) {
    // The gap from 7.30 to 7.32 s falls in block 2, which starts at 4.35 s, and touches only its
    // second chunk. The header and the first chunk stay good, hence 1 of 2 chunks.
    const std::string wave = Write("damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    save.Answer = tree / "damaged.tap";
    const Recovery recovery = Recover(wave);

    EXPECT_EQ(recovery.Result, Recovery::Verdict::Failed);
    // Saved for a closer look, but not complete: a chunk is lost.
    EXPECT_EQ(recovery.Ended.End, Ending::Terminated);
    // Stops the test here if the report is too short, since index 7 is read below.
    ASSERT_GE(reporter.Lines.size(), 8u);
    EXPECT_EQ(reporter.Lines[5], "....Block 2: data, 1 of 2 chunks good, speed x1.00, at 4.35 s: FAILED");
    EXPECT_EQ(reporter.Lines[7], "..2 blocks: 1 good, 1 failed");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    const std::vector<Bytes> saved = test::BlocksOf(test::ReadFile(tree / "damaged.tap"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], test::ShortTapeBlocks()[0]);
    // Compared with what the recovery returned, not with the original block, because the bytes of
    // the failed chunk need not match the original.
    EXPECT_EQ(saved[1], recovery.Tape.Blocks[1].Bytes);
}

// A header block, then a lead-in and sync after which the signal stops.
Bytes LostBlockRecording() {
    test::SignalBuilder signal;
    // 128 is the midpoint of unsigned 8-bit samples, so these levels are silence. At 44100 samples
    // per second the first 1000 samples last 0.02 s, which is where the report puts block 1, and
    // the 44100 after the block make a gap of one second.
    signal.Level(128, 1000).Block(test::HeaderBlock("FIRST")).Level(128, 44100);
    // 5000 cycles of 18 samples, about 408 microseconds each, make a lead-in of some 2 s. The
    // single longer cycle of 30 samples is the sync, and silence follows where the data would be.
    signal.Cycle(18, 5000).Cycle(30).Level(128, 44100);
    return test::WaveFile(signal.Samples());
}

TEST_F(RecoveryTest, ABlockThatCannotBeReadIsReportedAndCountedAsFailed) {
    save.Answer = tree / "lost.tap";
    const Recovery recovery = Recover(Write("lost.wav", LostBlockRecording()));
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Failed);
    ASSERT_GE(reporter.Lines.size(), 8u);
    EXPECT_EQ(reporter.Lines[4], "....Block 1: header \"FIRST\", 1 of 1 chunks good, speed x1.00, at 0.02 s");
    EXPECT_EQ(reporter.Lines[5], "....Block 2: unreadable, at 3.11 s");
    // The unreadable block still counts in the total, so the recovery fails although every block
    // that was read is good.
    EXPECT_EQ(reporter.Lines[7], "..2 blocks: 1 good, 1 failed");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(recovery.Ended.End, Ending::Terminated);
    // Nothing of it to keep: the tape holds the block that was read.
    EXPECT_EQ(test::ReadFile(tree / "lost.tap"), test::TapeOfBlocks({test::HeaderBlock("FIRST")}));
}

TEST_F(RecoveryTest, TwoTakesAreMergedAndTheReportSaysWhichGaveEachBlock) {
    // The takes are damaged in different places: this one loses the header block's data, the
    // second loses the second chunk of block 2. Neither is complete alone, so a good result proves
    // that blocks were taken from both.
    const std::string first = Write("take1.wav", StereoRecording({{kHeaderDataSeconds, kHeaderDataSeconds + 0.03}}));
    const std::string second = Write("take2.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    save.Answer = tree / "both.tap";
    const Recovery recovery = RecoverTakes({first, second});

    EXPECT_EQ(recovery.Result, Recovery::Verdict::Good);
    const std::string format = "..Format: 16-bit stereo PCM at 48000 samples per second, ";
    // Five lines of heading, names and formats plus the ten compared below. It must stop the test
    // on a mismatch, because fixed indices are read next.
    ASSERT_EQ(reporter.Lines.size(), 15u);
    EXPECT_EQ(reporter.Lines[0], "Processing files:");
    EXPECT_EQ(reporter.Lines[1], "TAKE1.WAV");
    // rfind with position 0 can match only at the start of the string, so this tests for a prefix
    // and leaves the length in seconds unchecked.
    EXPECT_EQ(reporter.Lines[2].rfind(format, 0), 0u);
    EXPECT_EQ(reporter.Lines[3], "TAKE2.WAV");
    EXPECT_EQ(reporter.Lines[4].rfind(format, 0), 0u);
    EXPECT_EQ(
        Lines(reporter.Lines.begin() + 5, reporter.Lines.end()),
        (Lines{
            "..Recovering TAPE data", "....Take 1: 2 blocks: 1 good, 1 failed",
            "....Take 2: 2 blocks: 1 good, 1 failed", "....Block 1: header \"TEST\", 1 of 1 chunks good, from take 2",
            "....Block 2: data, 2 of 2 chunks good, from take 1", "..Recovery complete", "..2 blocks: 2 good, 0 failed",
            "..Saving TEMP file", "..File: " + (tree / "both.tap").string() + " saved", "Process complete"}));
    EXPECT_EQ(test::ReadFile(tree / "both.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
}

TEST_F(RecoveryTest, AnUnreadableTakeStopsBeforeAnyIsDecoded) {
    const std::string good = Write("take1.wav", StereoRecording());
    const Recovery recovery = RecoverTakes({good, tree / "none.wav"});
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Unreadable);
    // Skips the heading and the first take's name and format. What remains has no "Recovering TAPE
    // data" line, which shows that the readable first take was not decoded either.
    EXPECT_EQ(Lines(reporter.Lines.begin() + 3, reporter.Lines.end()),
              (Lines{"NONE.WAV", "..WAVE not readable: can't open " + (tree / "none.wav").string(), "Can't read WAVE",
                     "Process TERMINATED"}));
    EXPECT_EQ(save.Asked, 0);
}

TEST_F(RecoveryTest, DeclinedSaveLeavesTheTemporaryTape) {
    // save.Answer is not set, which stands for a user who gives no name. Declining is no error:
    // the verdict stays Good and the ending Complete, with Produced empty and TempFile naming the
    // tape left behind.
    const Recovery recovery = Recover(Write("x.wav", StereoRecording()));
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Good);
    EXPECT_EQ(save.Asked, 1);
    EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()), (Lines{"..File not saved", "Process complete"}));
    EXPECT_EQ(recovery.Ended.End, Ending::Complete);
    EXPECT_TRUE(recovery.Ended.Produced.empty());
    EXPECT_EQ(recovery.Ended.TempFile, tree / "~zokamp.tap");
    EXPECT_EQ(test::ReadFile(tree / "~zokamp.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
}

TEST_F(RecoveryTest, NothingFoundAsksForNoName) {
    // 100000 samples at the midpoint are a valid WAV file without any signal, so the outcome is
    // NothingFound and not Unreadable.
    const Recovery recovery = Recover(Write("silence.wav", test::WaveFile(Bytes(100000, 128))));
    EXPECT_EQ(recovery.Result, Recovery::Verdict::NothingFound);
    EXPECT_EQ(recovery.Ended.End, Ending::Aborted);
    EXPECT_EQ(Lines(reporter.Lines.begin() + 3, reporter.Lines.end()),
              (Lines{"..Recovering TAPE data", "..Recovery complete", "..No TAPE data found", "Process aborted"}));
    EXPECT_EQ(save.Asked, 0);
    EXPECT_FALSE(fs::exists(tree / "~zokamp.tap"));
}

TEST_F(RecoveryTest, UnreadableRecordingsSayWhy) {
    // The arguments after the samples are channels, sample rate and bits per sample; only the 12
    // bits make this file unreadable.
    Bytes twelveBit = test::WaveFile(Bytes(100, 0), 1, 44100, 12);
    const Recovery recovery = Recover(Write("odd.wav", twelveBit));
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Unreadable);
    EXPECT_EQ(recovery.Ended.End, Ending::Terminated);
    EXPECT_EQ(recovery.Problem,
              "12-bit PCM: only 8, 16, 24 and 32-bit PCM and 32-bit floating-point samples can be read");
    EXPECT_EQ(reporter.Lines,
              (Lines{"Processing file:", "ODD.WAV",
                     "..WAVE not readable: 12-bit PCM: only 8, 16, 24 and 32-bit PCM and 32-bit floating-point "
                     "samples can be read",
                     "Can't read WAVE", "Process TERMINATED"}));
    // The reporter keeps adding lines from one recovery to the next. Without this, index 2 below
    // would still be the 12-bit message of the first run.
    reporter.Lines.clear();
    EXPECT_EQ(Recover(tree / "none.wav").Result, Recovery::Verdict::Unreadable);
    EXPECT_EQ(reporter.Lines.at(2), "..WAVE not readable: can't open " + (tree / "none.wav").string());
    EXPECT_EQ(save.Asked, 0);
}

TEST_F(RecoveryTest, UnwritableTemporaryTapeIsReported) {
    const std::string wave = Write("x.wav", StereoRecording());
    // A folder that is not there, and no temporary folder at all.
    for (const fs::path& folder : {tree / "no such folder", fs::path()}) {
        tempFolder = folder;
        reporter.Lines.clear();
        const Recovery recovery = Recover(wave);
        EXPECT_EQ(recovery.Result, Recovery::Verdict::NotSaved) << folder;
        EXPECT_EQ(recovery.Ended.End, Ending::Terminated) << folder;
        // An empty folder has its own message, while a missing one gives the path that was tried
        // and the system's reason.
        const std::string reason = folder.empty() ? "no private temporary folder"
                                                  : (folder / "~zokamp.tap").string() + ": No such file or directory";
        EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()),
                  (Lines{"Can't create TAPE: " + reason, "Process TERMINATED"}))
            << folder;
    }
    EXPECT_EQ(save.Asked, 0);
    // An empty folder joined with the file name would be a relative path, so a tape written by
    // mistake would land in the current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "~zokamp.tap"));
}

// The deck offers every file for recovery, not only *.wav: a recording is
// recognised by its content, whatever its name.
TEST_F(RecoveryTest, ARecordingOfAnyNameIsRecovered) {
    const std::string recording = Write("Game.rec", StereoRecording());
    save.Answer = tree / "game.tap";
    const Recovery recovery = Recover(recording);
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Good);
    EXPECT_EQ(reporter.Lines.at(1), "GAME.REC");
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_EQ(test::ReadFile(tree / "game.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_EQ(save.Asked, 1);
}

TEST_F(RecoveryTest, ASaveThatFailsKeepsTheTemporaryTape) {
    // The temporary tape can be written, but the folder of the chosen name does not exist, so only
    // the last step fails and the recovered blocks must survive in the temporary file.
    save.Answer = tree / "no such folder" / "game.tap";
    const Recovery recovery = Recover(Write("x.wav", StereoRecording()));
    EXPECT_EQ(recovery.Result, Recovery::Verdict::NotSaved);
    EXPECT_EQ(recovery.Ended.End, Ending::Terminated);
    EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()),
              (Lines{"..File not saved: can't write " + save.Answer.string() + ": No such file or directory",
                     "Process TERMINATED"}));
    EXPECT_EQ(test::ReadFile(tree / "~zokamp.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
}

class RecoverCommandTest : public test::ToolTest {
protected:
    // The arguments are one or more takes followed by the tape file to write, as names relative to
    // the test's tree.
    test::CommandResult Recover(const std::string& arguments) { return Tool("recover " + arguments); }
};

// Covers four statuses: 0 when every chunk is good, 1 for a failed block or an unreadable file, 2
// for incomplete arguments, and 3 when no tape data is found.
TEST_F(RecoverCommandTest, ExitStatusSaysWhetherEveryChunkPassed) {
    test::WriteFile(tree / "good.wav", StereoRecording());
    test::WriteFile(tree / "damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    test::WriteFile(tree / "silence.wav", test::WaveFile(Bytes(50000, 128)));
    test::WriteFile(tree / "odd.wav", test::WaveFile(Bytes(100, 0), 3, 44100, 16));
    test::WriteFile(tree / "lost.wav", LostBlockRecording());

    test::CommandResult result = Recover("good.wav good.tap");
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Lines().back(), "Process complete");
    EXPECT_EQ(test::ReadFile(tree / "good.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));

    EXPECT_EQ(Recover("damaged.wav damaged.tap").Status, 1);
    EXPECT_TRUE(fs::exists(tree / "damaged.tap"));
    // A lead-in found and nothing read after it is a failed block.
    result = Recover("lost.wav lost.tap");
    EXPECT_EQ(result.Status, 1);
    const Lines lost = result.Lines();
    EXPECT_NE(std::find(lost.begin(), lost.end(), "..2 blocks: 1 good, 1 failed"), lost.end());
    EXPECT_EQ(Recover("silence.wav silence.tap").Status, 3);
    EXPECT_FALSE(fs::exists(tree / "silence.tap"));
    result = Recover("odd.wav odd.tap");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Lines().at(2), "..WAVE not readable: 3 channels: only mono and stereo files can be read");
    EXPECT_EQ(Recover("good.wav").Status, 2);

    // Two takes, each failing somewhere else: together every chunk passes.
    test::WriteFile(tree / "take1.wav", StereoRecording({{kHeaderDataSeconds, kHeaderDataSeconds + 0.03}}));
    EXPECT_EQ(Recover("take1.wav one.tap").Status, 1);
    EXPECT_EQ(Recover("take1.wav damaged.wav both.tap").Status, 0);
    EXPECT_EQ(test::ReadFile(tree / "both.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
    // The same take twice adds nothing: the header's data is lost in both copies, so merging
    // cannot repair it.
    EXPECT_EQ(Recover("take1.wav take1.wav same.tap").Status, 1);
    EXPECT_EQ(Recover("--plot").Status, 2);
}

TEST_F(RecoverCommandTest, PlotShowsTheTimelineAndTheHistogram) {
    test::WriteFile(tree / "damaged.wav", StereoRecording({{kSecondChunkSeconds, kSecondChunkSeconds + 0.02}}));
    const test::CommandResult result = Recover("--plot plot.svg damaged.wav damaged.tap");
    EXPECT_EQ(result.Status, 1);
    const std::vector<std::string> lines = result.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "..Plot: " + (tree / "plot.svg").string() + " written"),
              lines.end());
    // The last line agrees with the exit status: a block failed.
    EXPECT_EQ(lines.back(), "Process TERMINATED");
    const Bytes bytes = test::ReadFile(tree / "plot.svg");
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("DAMAGED.WAV: 16-bit stereo PCM at 48000 samples per second"), std::string::npos);
    // Histogram bars around the Normal lead cycle (408 microseconds).
    EXPECT_NE(svg.find("<title>405 us: "), std::string::npos);
    // Block 1 good, block 2 failed in its second chunk and not its first.
    EXPECT_NE(svg.find("<rect class=\"block good\" data-start=\"0.0"), std::string::npos);
    // The start times are matched by their first digits, so 4.3 accepts the 4.35 s of the report.
    // The position is kept so that the next search begins at this block.
    const std::size_t failed = svg.find("<rect class=\"block failed\" data-start=\"4.3");
    EXPECT_NE(failed, std::string::npos);
    EXPECT_NE(svg.find("<rect class=\"chunk failed\" data-chunk=\"2\" data-start=\"7.", failed), std::string::npos);
    // Searched from the start of the file, so it rules out a failed first chunk in either block.
    EXPECT_EQ(svg.find("<rect class=\"chunk failed\" data-chunk=\"1\""), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace zoka

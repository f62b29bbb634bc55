/*
 * Checks how tape files become wave files, both the exact samples and what is reported when a
 * build fails. The fixture tests put a tape in a temporary tree, run BuildPlayback on it, then
 * look at the wave bytes, the reported lines and the outcome. Expected signals are computed
 * separately, as runs of equal samples, and compared with what follows the 44-byte header. A test
 * that wants another output folder must change tempFolder before calling Play or Encode, and
 * outcome describes only the latest run. The last test needs no files: it calls EncodeBlock
 * directly and checks its sample count against the worst-case formula.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>

#include "operations/playback.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;
using SampleRun = std::pair<std::uint8_t, std::size_t>;

class EncoderTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
    // Initialised from tree, so it must stay declared after it.
    std::filesystem::path tempFolder = tree.Root();
    Outcome outcome;

    // Builds the playback of the tape file at in.tap at `speed`.
    void Play(TapeSpeed speed) {
        PlaybackRequest request;
        request.Tape = tree / "in.tap";
        request.Speed = speed;
        request.TempFolder = tempFolder;
        outcome = BuildPlayback(request, reporter);
    }

    // Encodes `tapeFile` at `speed`; returns the wave file's bytes.
    Bytes Encode(const Bytes& tapeFile, TapeSpeed speed) {
        // The tape must be on disk before Play, which only passes its path on.
        test::WriteFile(tree / "in.tap", tapeFile);
        Play(speed);
        // Reads from the tree's root, whatever tempFolder says, so tests that redirect the output
        // or expect no file ignore this result.
        return test::ReadFile(tree / "~zokamp.wav");
    }
};

std::uint32_t Le32(const Bytes& file, std::size_t at) {
    std::uint32_t value = 0;
    // memcpy allows any offset without an alignment concern; the bytes are taken in host order, so
    // this relies on a little-endian machine. The file must hold at least at + 4 bytes.
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

// The runs of equal samples a block must give at `lengths`: the gap merges
// with the first lead cycle's high half.
std::vector<SampleRun> ExpectedRuns(const Bytes& block, const CycleLengths& lengths, bool withGap) {
    std::vector<SampleRun> runs;
    auto cycle = [&](int length) {
        runs.emplace_back(151, length / 2);
        // The low half takes the odd sample: a length of 15 gives 7 high and 8 low.
        runs.emplace_back(104, length - length / 2);
    };
    for (int i = 0; i < 5000; ++i) cycle(lengths.Lead);
    // The gap sits at the high level, so it lengthens the first run instead of adding one: at
    // normal speed 9 becomes 100009.
    if (withGap) runs.front().second += 100000;
    cycle(lengths.Sync);
    for (std::uint8_t byte : block) {
        // Bits go out lowest first, so 0x01 is a one cycle followed by seven zero cycles.
        for (int bit = 0; bit < 8; ++bit) cycle((byte >> bit) & 1 ? lengths.One : lengths.Zero);
    }
    for (int i = 0; i < 4; ++i) cycle(lengths.Lead);
    // The block closes with half a lead cycle high and half a sync cycle low. At normal speed the
    // tail is 4 * 18 + 9 + 15 = 96 samples, the 96 in the size counts of later tests.
    runs.emplace_back(151, lengths.Lead / 2);
    runs.emplace_back(104, lengths.Sync - lengths.Sync / 2);
    return runs;
}

struct SpeedCase {
    TapeSpeed speed;
    // The expected speed report. The test's name is what follows its first 9 characters, so
    // "..Speed: HALF" gives HALF; the prefix must keep that length.
    const char* line;
    // Given in the order lead, sync, zero, one.
    CycleLengths lengths;
};

class EncoderSpeedTest : public EncoderTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(EncoderSpeedTest, SignalMatchesTheCycleTableSampleForSample) {
    const SpeedCase& c = GetParam();
    // 0x01 and 0x80 show the bit order; 0x00 and 0xFF the two bit cycles.
    const std::vector<Bytes> blocks{{0x01, 0x80, 0x00, 0xFF}, {0x00, 0x6A, 0x5A}};
    const Bytes wave = Encode(test::TapeOfBlocks(blocks), c.speed);

    std::vector<SampleRun> expected = ExpectedRuns(blocks[0], c.lengths, false);
    const std::vector<SampleRun> second = ExpectedRuns(blocks[1], c.lengths, true);
    // Plain joining is enough: the first block ends low and the second starts high, so no runs
    // merge at the seam.
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<SampleRun> actual = test::Runs(std::span(wave).subspan(44));
    // Stops here on a mismatch, since the loop indexes both vectors by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "run " << i;
    }

    // The header's sizes describe the file.
    EXPECT_EQ(Le32(wave, 4), wave.size() - 8);
    EXPECT_EQ(Le32(wave, 40), wave.size() - 44);
    EXPECT_EQ(reporter.Lines,
              (std::vector<std::string>{"Processing file:", "IN.TAP", "..File type: EP TAPE", c.line,
                                        "..Building audio...", "....RIFF header written", "....Block 1 written",
                                        "....Block 2 written", "..Audio built", "Process complete"}));
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.Produced, tree / "~zokamp.wav");
    EXPECT_EQ(outcome.TempFile, tree / "~zokamp.wav");
    EXPECT_EQ(reporter.ProgressCalls, 7);  // progress is reported once per tape byte
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Speeds, EncoderSpeedTest,
                         ::testing::Values(SpeedCase{TapeSpeed::Half, "..Speed: HALF", {36, 60, 44, 28}},
                                           SpeedCase{TapeSpeed::Normal, "..Speed: NORMAL", {18, 30, 22, 14}},
                                           SpeedCase{TapeSpeed::Max, "..Speed: MAX", {15, 23, 17, 11}}),
                         [](const auto& info) { return std::string(info.param.line + 9); });
// clang-format on

TEST_F(EncoderTest, BlockLengthFollowsTheWorkedCountAtNormalSpeed) {
    const Bytes block = test::RandomBytes(300, 5);
    int ones = 0;
    for (std::uint8_t byte : block) ones += __builtin_popcount(byte);
    const int zeros = 8 * 300 - ones;
    const Bytes wave = Encode(test::TapeOfBlocks({block, block}), TapeSpeed::Normal);
    // Lead, sync, data bits and tail. Each one bit is 8 samples shorter than a zero bit, so the
    // length depends on the data.
    const std::size_t oneBlock = 5000 * 18 + 30 + 22 * zeros + 14 * ones + 96;
    // Only the second block is preceded by the gap.
    EXPECT_EQ(wave.size(), 44 + oneBlock + 100000 + oneBlock);
}

// A signal of no block would load nothing on the computer: nothing is built.
TEST_F(EncoderTest, TapeWithoutBlocksBuildsNothingAndIsTerminated) {
    for (const Bytes& tape : {test::TapeOfBlocks({}), Bytes{}}) {
        // The reporter is shared by both passes; without clearing, lines of the first could
        // satisfy the checks of the second.
        reporter.Lines.clear();
        Encode(tape, TapeSpeed::Normal);
        ASSERT_GE(reporter.Lines.size(), 2u);
        EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
        EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2),
                  tape.empty() ? "..Empty file: nothing to play" : "..No block to play");
        EXPECT_FALSE(outcome.Complete());
        EXPECT_TRUE(outcome.Produced.empty());
        EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.wav"));
    }
}

// Blocks the damaged table points past the data are left out of the signal,
// and the outcome says so; the blocks that are there still play.
TEST_F(EncoderTest, DamagedBlockTablePlaysWhatIsThereAndIsTerminated) {
    Bytes tape = test::TapeOfBlocks({{1, 2, 3}, {4, 5}, {6}});
    // Block 3 is a single byte, so cutting one byte removes all of it and leaves blocks 1 and 2
    // whole.
    tape.resize(tape.size() - 1);  // block 3 now lies outside the data
    const Bytes wave = Encode(tape, TapeSpeed::Normal);
    EXPECT_GT(wave.size(), 44u);
    EXPECT_NE(std::find(reporter.Lines.begin(), reporter.Lines.end(), "..Block table damaged: 2 of 3 blocks used"),
              reporter.Lines.end());
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2), "..Block 3 not played");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_FALSE(outcome.Complete());
    // An incomplete outcome can still name a file: Produced tells whether there is something to
    // play, Complete whether all of it is there.
    EXPECT_FALSE(outcome.Produced.empty());
}

TEST_F(EncoderTest, FileWithoutSignaturePlaysAsOneBlock) {
    const Bytes file = test::RandomBytes(20, 9);
    const Bytes wave = Encode(file, TapeSpeed::Max);
    const std::vector<SampleRun> expected = ExpectedRuns(file, {15, 23, 17, 11}, false);
    EXPECT_EQ(test::Runs(std::span(wave).subspan(44)), expected);
}

TEST_F(EncoderTest, UnreadableTapeBuildsNothing) {
    // Built by hand because Play always asks for in.tap, which would not name the absent file.
    PlaybackRequest request;
    request.Tape = tree / "none.tap";
    request.TempFolder = tree.Root();
    outcome = BuildPlayback(request, reporter);
    EXPECT_EQ(reporter.Lines, (std::vector<std::string>{
                                  "Processing file:", "NONE.TAP",
                                  "Can't read TAPE: " + (tree / "none.tap").string() + ": No such file or directory",
                                  "Process TERMINATED"}));
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.wav"));
    EXPECT_FALSE(outcome.Complete());
    EXPECT_TRUE(outcome.Produced.empty());
}

TEST_F(EncoderTest, UncreatableWaveFileStopsBeforeTheFirstBlock) {
    tempFolder = tree / "no such folder";
    Encode(test::TapeOfBlocks({{1, 2, 3}}), TapeSpeed::Normal);
    ASSERT_GE(reporter.Lines.size(), 2u);
    EXPECT_EQ(
        reporter.Lines.at(reporter.Lines.size() - 2),
        "Can't create WAVE: " + (tree / "no such folder" / "~zokamp.wav").string() + ": No such file or directory");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_FALSE(outcome.Complete());
    EXPECT_TRUE(outcome.Produced.empty());
}

TEST_F(EncoderTest, NoTemporaryFolderIsAFailureNotTheCurrentFolder) {
    test::WriteFile(tree / "in.tap", test::TapeOfBlocks({{1, 2, 3}}));
    tempFolder.clear();
    // With the tree as current folder, a wave file wrongly created from a bare relative name would
    // land where the check below looks.
    std::filesystem::current_path(tree.Root());
    Play(TapeSpeed::Normal);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2), "Can't create WAVE: no private temporary folder");
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.wav"));
    EXPECT_TRUE(outcome.Produced.empty());
}

TEST_F(EncoderTest, FullDiskIsReportedAndNothingIsHandedToThePlayer) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // /dev/full opens normally but fails every write with "no space left", so the link makes the
    // failure come from writing, not from creating the file.
    std::filesystem::create_symlink("/dev/full", tree / "~zokamp.wav");
    test::WriteFile(tree / "in.tap", test::TapeOfBlocks({{1, 2, 3}, {4, 5}}));
    Play(TapeSpeed::Normal);
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2),
              "Can't create WAVE: " + (tree / "~zokamp.wav").string() + ": No space left on device");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    for (const std::string& line : reporter.Lines) {
        EXPECT_NE(line, "Process complete");
        EXPECT_NE(line, "....Block 1 written");
    }
    EXPECT_TRUE(outcome.Produced.empty());
}

TEST_F(EncoderTest, ExistingWaveFileIsReplaced) {
    // Longer than the new wave, which is 90338 bytes, so any leftover tail would show in the size.
    test::WriteFile(tree / "~zokamp.wav", Bytes(500000, 0x55));
    const Bytes wave = Encode(test::TapeOfBlocks({{1}}), TapeSpeed::Normal);
    EXPECT_EQ(wave.size(), 44u + 5000 * 18 + 30 + 7 * 22 + 14 + 96);
}

TEST(WorstCaseBlockSamples, IsTheLengthOfAnAllZeroBlockAndBoundsAnyOther) {
    for (TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max}) {
        const CycleLengths lengths = CycleLengthsFor(speed);
        for (bool withGap : {false, true}) {
            std::vector<std::uint8_t> samples;
            // A zero bit has the longer cycle at every speed, which makes an all-zero block the
            // longest for its byte count.
            EncodeBlock(Bytes(300, 0), withGap, lengths, samples);
            EXPECT_EQ(static_cast<std::int64_t>(samples.size()), WorstCaseBlockSamples(lengths, 300, withGap));
            // Reuses samples: the bound below can hold only if EncodeBlock replaces the earlier
            // contents instead of appending.
            EncodeBlock(test::RandomBytes(300, 8), withGap, lengths, samples);
            EXPECT_LE(static_cast<std::int64_t>(samples.size()), WorstCaseBlockSamples(lengths, 300, withGap));
        }
    }
}

}  // namespace
}  // namespace zoka

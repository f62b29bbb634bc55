/*
 * Checks the WAVE files written for recording and the samples made for playback.
 * CreateRecordingFile must leave a bare 44-byte header, while WaveFileWriter starts with such a
 * header, takes samples through Append and sets the sizes in Finish. The last test turns one byte
 * into samples and measures the length of each half cycle.
 */
#include "format/wave_file.h"

#include <gtest/gtest.h>

#include "operations/playback.h"
#include "signal/encoder.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;

class WaveFormatTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
};

TEST_F(WaveFormatTest, RecordPathLeavesAHeaderOnlyFileThatFixesTheFormat) {
    const Outcome outcome = CreateRecordingFile(tree.Root(), reporter);
    ASSERT_TRUE(outcome.Complete());
    // 36 is the 44-byte header less its first 8 bytes, and 0x44, 0xAC is 44100 with the low byte
    // first. The size of the data is 0.
    const Bytes expected{'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                         ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x44, 0xAC,
                         0,   0,   1,   0,   8,  0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    EXPECT_EQ(test::ReadFile(tree / "~zokamp.wav"), expected);
    EXPECT_EQ(reporter.Lines,
              (std::vector<std::string>{"Generating file:", "TEMP", "..File type: TEMP", "..Buiding audio...",
                                        "....RIFF header written", "..Audio built", "Generating complete"}));
    EXPECT_EQ(outcome.TempFile, tree / "~zokamp.wav");
    EXPECT_EQ(outcome.Produced, tree / "~zokamp.wav");
}

TEST_F(WaveFormatTest, RecordingFileThatCannotBeCreatedIsReported) {
    // An empty path stands for having no temporary folder and gives a reason of its own, not a
    // system error.
    for (const std::filesystem::path& folder : {tree / "no such folder", std::filesystem::path()}) {
        reporter.Lines.clear();
        const Outcome outcome = CreateRecordingFile(folder, reporter);
        EXPECT_FALSE(outcome.Complete());
        EXPECT_TRUE(outcome.Produced.empty());
        const std::string reason = folder.empty() ? "no private temporary folder"
                                                  : (folder / "~zokamp.wav").string() + ": No such file or directory";
        // Only the closing lines tell of the failure; the ones before them are not compared.
        EXPECT_EQ(std::vector<std::string>(reporter.Lines.end() - 2, reporter.Lines.end()),
                  (std::vector<std::string>{"Can't create WAVE: " + reason, "Process TERMINATED"}));
    }
}

TEST_F(WaveFormatTest, FinishingPatchesBothSizesAfterAppends) {
    WaveFileWriter wave(tree / "out.wav", MakeWaveHeader(kSampleRate, 1, 1));
    ASSERT_TRUE(wave.IsOpen());
    // The empty append must succeed and add nothing. 15 bytes of samples make a file of 44 + 15 =
    // 59 bytes, with sizes 36 + 15 = 51 at offset 4 and 15 at offset 40. Both fit in the low byte,
    // so the checks read one byte each.
    for (std::size_t count : {10u, 0u, 5u}) {
        ASSERT_TRUE(wave.Append(Bytes(count, 0x42)));
    }
    ASSERT_TRUE(wave.Finish());
    const Bytes file = test::ReadFile(tree / "out.wav");
    ASSERT_EQ(file.size(), 59u);
    EXPECT_EQ(file[4], 51);
    EXPECT_EQ(file[40], 15);
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), Bytes(15, 0x42));
}

TEST(WaveHeader, FieldsDescribeTheFormatAndTheSizes) {
    WaveHeader header = MakeWaveHeader(kSampleRate, 1, 1);
    EXPECT_EQ(HeaderValue32(header, 4), 36u);
    EXPECT_EQ(HeaderValue16(header, 20), 1u);  // PCM
    EXPECT_EQ(HeaderValue16(header, 22), 1u);  // mono
    EXPECT_EQ(HeaderValue32(header, 24), 44100u);
    EXPECT_EQ(HeaderValue32(header, 28), 44100u);
    EXPECT_EQ(HeaderValue16(header, 32), 1u);
    EXPECT_EQ(HeaderValue16(header, 34), 8u);
    EXPECT_EQ(HeaderValue32(header, 40), 0u);
    // Four different bytes show up a size that is cut short or partly written.
    SetWaveDataSize(header, 0x01020304);
    EXPECT_EQ(HeaderValue32(header, 4), 0x01020304u + 36);
    EXPECT_EQ(HeaderValue32(header, 40), 0x01020304u);
}

// A cycle is a high half at 151 and a low half at 104. An odd length is halved downwards for the
// high one: 15 gives 7 and 8, 23 gives 11 and 12.
TEST(EncodeBlock, OddLengthsGiveTheLowHalfOneMoreSample) {
    // At MAX every cycle is odd: lead 15, sync 23, zero 17, one 11.
    std::vector<std::uint8_t> samples;
    EncodeBlock(Bytes{0x01}, false, CycleLengthsFor(TapeSpeed::Max), samples);
    const auto runs = test::Runs(samples);
    using Run = std::pair<std::uint8_t, std::size_t>;
    // The lead is 5000 cycles, or 10000 runs, so the sync starts at run 10000 and the bits at
    // 10002. The lowest bit of 0x01 comes first, which is why the 1 precedes the 0s.
    ASSERT_GE(runs.size(), 10010u);
    EXPECT_EQ(runs[0], (Run{151, 7}));
    EXPECT_EQ(runs[1], (Run{104, 8}));
    EXPECT_EQ(runs[10000], (Run{151, 11}));  // sync
    EXPECT_EQ(runs[10001], (Run{104, 12}));
    EXPECT_EQ(runs[10002], (Run{151, 5}));  // the first bit, a 1
    EXPECT_EQ(runs[10003], (Run{104, 6}));
    EXPECT_EQ(runs[10004], (Run{151, 8}));  // then 0s
    EXPECT_EQ(runs[10005], (Run{104, 9}));
}

}  // namespace
}  // namespace zoka

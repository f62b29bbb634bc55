// The files of a tape and where they lie in the playback signal: counted
// without building the signal, and checked against the signal that
// BuildPlayback writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "conversion/block_fixture.h"
#include "format/tape_format.h"
#include "operations/playback.h"
#include "operations/tape_contents.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;

// Positions counted from a parsed tape are used as indexes into samples that the encoder really
// produced, so a wrong count shows up as a wrong sample or length. The same tape bytes go two
// ways: through Parsed into TapeContents, which groups blocks into files and counts starts for a
// speed, and through Signal, which runs BuildPlayback and returns bare samples. Tests that depend
// on cycle lengths repeat for each entry of kSpeeds. Block and file numbers begin at 1 but the
// vectors at 0, so block 5 starts at starts[4] and file 3 is Files()[2].
constexpr TapeSpeed kSpeeds[] = {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max};

TapeFormat Parsed(const Bytes& file) { return TapeFormat::Parse(file); }

// The samples of the signal BuildPlayback writes for `tapeFile`, without
// the WAV header; `from` as the request's.
Bytes Signal(const Bytes& tapeFile, TapeSpeed speed, const std::string& from = {},
             test::RecordingReporter* lines = nullptr) {
    test::TempTree tree;
    test::WriteFile(tree / "in.tap", tapeFile);
    test::RecordingReporter reporter;
    PlaybackRequest request;
    request.Tape = tree / "in.tap";
    request.Speed = speed;
    request.Output = tree / "out.wav";
    request.From = from;
    // A caller that wants to read the report passes its own reporter; otherwise the local one
    // takes the lines and they are dropped.
    const Outcome outcome = BuildPlayback(request, lines != nullptr ? *lines : reporter);
    // A failed run gives an empty vector instead of a test failure here, so callers must check the
    // size before they index into the result.
    if (!outcome.Complete()) return {};
    const Bytes wave = test::ReadFile(tree / "out.wav");
    // The WAV header takes the first 44 bytes. With it cut off, index 0 is the first sample and
    // counted starts can be used as they are.
    return Bytes(wave.begin() + 44, wave.end());
}

// The count is compared with the size of what EncodeBlock produces, for each mix of speed, block
// and gap: 3 * 4 * 2 = 24 combinations. Blocks of a single bit value keep an error in one kind of
// bit from being hidden by the other.
TEST(BlockSignalSamples, IsTheLengthOfTheEncodersSignal) {
    // No byte, every bit 0, every bit 1, and bytes of both.
    const std::vector<Bytes> blocks{{}, Bytes(50, 0x00), Bytes(50, 0xFF), test::RandomBytes(777, 3)};
    for (const TapeSpeed speed : kSpeeds) {
        const CycleLengths lengths = CycleLengthsFor(speed);
        for (const Bytes& block : blocks) {
            for (const bool withGap : {false, true}) {
                // Made anew for each combination, so its size is the length of this one block's
                // signal.
                std::vector<std::uint8_t> samples;
                EncodeBlock(block, withGap, lengths, samples);
                EXPECT_EQ(BlockSignalSamples(block, withGap, lengths), static_cast<std::int64_t>(samples.size()))
                    << block.size() << " bytes, speed " << static_cast<int>(speed) << ", gap " << withGap;
            }
        }
    }
}

TEST(TapeContents, ListsEachHeaderWithTheDataBlocksAfterIt) {
    const TapeContents contents(Parsed(test::TapeOfBlocks(test::FourFileBlocks())));
    struct Expected {
        const char* name;
        std::int32_t first, blocks;
        std::int64_t bytes;
    };
    // Name, first block, number of blocks, and bytes. The block count includes the header, so
    // GAME4 has a header and two data blocks, and its 4596 bytes are those of both data blocks
    // together. Each first block is the one before plus its count: 1, 3, 5, 7.
    const Expected expected[] = {
        {"GAME1", 1, 2, 300}, {"GAME2", 3, 2, 700}, {"LOADER", 5, 2, 90}, {"GAME4", 7, 3, 4596}};
    // Stops the test on a wrong count, since the loop below indexes Files() by the length of the
    // expected table.
    ASSERT_EQ(contents.Files().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TapeFile& file = contents.Files()[i];
        EXPECT_EQ(file.Number, static_cast<std::int32_t>(i + 1));
        EXPECT_TRUE(file.HasHeader);
        EXPECT_EQ(file.Name, expected[i].name);
        EXPECT_EQ(file.FirstBlock, expected[i].first);
        EXPECT_EQ(file.Blocks, expected[i].blocks);
        EXPECT_EQ(file.Bytes, expected[i].bytes);
    }
}

// Blocks before the first header, and blocks that are no tape blocks, still
// belong to a file, so every block is played from some file's start.
TEST(TapeContents, BlocksWithoutAHeaderBeforeThemAreAFileWithNoName) {
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        // An empty name also stands for a file without a header, which is what HasHeader is
        // checked against below.
        std::vector<std::pair<std::string, std::int32_t>> files;  // name ("" for none) and blocks
        std::vector<std::int64_t> bytes;
    };
    const Bytes notATapeBlock = test::AsBytes("plain text, not a block");
    // A block that is no tape block counts in Blocks but adds nothing to Bytes: after header A it
    // gives two blocks and 0 bytes.
    const std::vector<Case> cases{
        {"data first",
         {test::DataBlock(Bytes(10, 1)), test::HeaderBlock("A"), test::DataBlock(Bytes(5, 2))},
         {{"", 1}, {"A", 2}},
         {10, 5}},
        {"no tape block after a header", {test::HeaderBlock("A"), notATapeBlock}, {{"A", 2}}, {0}},
        {"no tape block alone", {notATapeBlock}, {{"", 1}}, {0}},
        {"headers alone", {test::HeaderBlock("A"), test::HeaderBlock("B")}, {{"A", 1}, {"B", 1}}, {0, 0}},
        {"no block", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const TapeContents contents(Parsed(test::TapeOfBlocks(c.blocks)));
        ASSERT_EQ(contents.Files().size(), c.files.size()) << c.what;
        // Files must follow each other with no gap or overlap. For "data first" next goes from 1
        // to 2 to 4, and 4 - 1 = 3 is the number of blocks on the tape; with no block it stays 1,
        // giving 0.
        std::int32_t next = 1;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const TapeFile& file = contents.Files()[i];
            EXPECT_EQ(file.Name, c.files[i].first) << c.what;
            EXPECT_EQ(file.HasHeader, !c.files[i].first.empty()) << c.what;
            EXPECT_EQ(file.FirstBlock, next) << c.what;
            EXPECT_EQ(file.Blocks, c.files[i].second) << c.what;
            EXPECT_EQ(file.Bytes, c.bytes[i]) << c.what;
            next += file.Blocks;
        }
        EXPECT_EQ(next - 1, contents.Blocks()) << c.what;
    }
}

// Where the counted starts say a block begins, the encoder's signal has the
// end mark's last low sample just before and a whole gap from there on; the
// last count is the signal's length.
TEST(TapeContents, BlockStartsAreWhereTheEncoderPutsEachBlock) {
    const Bytes tapeFile = test::TapeOfBlocks(test::FourFileBlocks());
    const TapeContents contents(Parsed(tapeFile));
    for (const TapeSpeed speed : kSpeeds) {
        const Bytes signal = Signal(tapeFile, speed);
        const std::vector<std::int64_t> starts = contents.BlockStarts(speed);
        // Nine blocks give nine starts and one more entry for the end of the signal.
        ASSERT_EQ(starts.size(), 10U);
        EXPECT_EQ(starts.front(), 0);
        EXPECT_EQ(starts.back(), static_cast<std::int64_t>(signal.size()));
        // Runs over blocks 2 to 9. Block 1 is left out because no sample comes before it, and the
        // last entry because no block starts there.
        for (std::size_t n = 1; n + 1 < starts.size(); ++n) {
            const auto at = static_cast<std::size_t>(starts[n]);
            // Keeps the span below inside the signal; subspan does no bounds check of its own.
            ASSERT_LT(at + kGapSamples, signal.size());
            EXPECT_EQ(signal[at - 1], kLowLevel) << "block " << n + 1;
            const auto gap = std::span(signal).subspan(at, kGapSamples);
            EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](std::uint8_t s) { return s == kHighLevel; }))
                << "block " << n + 1;
        }
        // A file lasts up to the next one's start, the last one to the end.
        const FileSpan third = contents.SpanOf(contents.Files()[2], speed);
        // File 3 is blocks 5 and 6, so it lasts from starts[4] to the start of block 7 at
        // starts[6].
        EXPECT_EQ(third.Start, starts[4]);
        EXPECT_EQ(third.Length, starts[6] - starts[4]);
        const FileSpan last = contents.SpanOf(contents.Files()[3], speed);
        EXPECT_EQ(last.Start + last.Length, starts.back());
    }
}

TEST(TapeContents, FindsAFileByNumberOrByName) {
    // A file named like a number is reached by its number; the name "2"
    // means the second file.
    const TapeContents contents(Parsed(test::TapeOfBlocks(
        {test::HeaderBlock("GAME"), test::HeaderBlock("2"), test::HeaderBlock("GAME"), test::HeaderBlock("last")})));
    // A 0 on the right means that nothing is found. A leading zero is accepted, a name held twice
    // gives the first file, and case and trailing spaces count. The long number is too big for 32
    // bits and must be refused, not wrapped to some file.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1", 1}, {"4", 4},    {"04", 4},    {"2", 2}, {"GAME", 1}, {"last", 4},           {"0", 0},
        {"5", 0}, {"game", 0}, {"LAST ", 0}, {"", 0},  {"-1", 0},   {"99999999999999", 0},
    };
    for (const auto& [wanted, number] : cases) {
        const TapeFile* file = contents.Find(wanted);
        EXPECT_EQ(file != nullptr ? file->Number : 0, number) << '"' << wanted << '"';
    }
}

// At 44100 samples a second, 44099 is one sample short of a second: 0:00 rounded down, 0:01
// rounded up. An exact second stays the same when rounded up, while one sample past 61 seconds
// already gives 1:02.
TEST(ClockText, ShowsMinutesAndSecondsRoundedAsAsked) {
    EXPECT_EQ(ClockText(0), "0:00");
    EXPECT_EQ(ClockText(44099), "0:00");
    EXPECT_EQ(ClockText(44099, true), "0:01");
    EXPECT_EQ(ClockText(44100, true), "0:01");
    EXPECT_EQ(ClockText(44100 * 61 + 1), "1:01");
    EXPECT_EQ(ClockText(44100 * 61 + 1, true), "1:02");
    EXPECT_EQ(ClockText(44100 * 600), "10:00");
}

// From a file on, the signal is the whole tape's from that file's header
// block: its gap included, sample for sample.
TEST(PlaybackFrom, IsTheWholeSignalFromThatFilesHeader) {
    const Bytes tapeFile = test::TapeOfBlocks(test::FourFileBlocks());
    const TapeContents contents(Parsed(tapeFile));
    for (const TapeSpeed speed : kSpeeds) {
        const Bytes whole = Signal(tapeFile, speed);
        const std::int64_t fileThree = contents.BlockStarts(speed)[4];
        for (const std::string from : {"3", "LOADER"}) {
            // A new reporter for each run, so the count of written blocks below is not the sum of
            // several runs.
            test::RecordingReporter reporter;
            const Bytes part = Signal(tapeFile, speed, from, &reporter);
            // Equal sizes are needed first, as std::equal reads as many samples from the whole
            // signal as the part holds.
            ASSERT_EQ(part.size(), whole.size() - static_cast<std::size_t>(fileThree)) << from;
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + fileThree)) << from;
            EXPECT_TRUE(std::find(reporter.Lines.begin(), reporter.Lines.end(), "..From file 3 \"LOADER\", block 5") !=
                        reporter.Lines.end());
            // Playing from block 5 of 9 leaves blocks 5 to 9, so five are reported as written.
            EXPECT_EQ(std::count_if(reporter.Lines.begin(), reporter.Lines.end(),
                                    [](const std::string& line) {
                                        return line.starts_with("....Block ") && line.ends_with(" written");
                                    }),
                      5);
        }
        EXPECT_EQ(Signal(tapeFile, speed, "1"), whole);
    }
}

TEST(PlaybackFrom, AFileTheTapeDoesNotHoldIsRefusedBeforeAnythingIsWritten) {
    test::TempTree tree;
    test::WriteFile(tree / "four.tap", test::TapeOfBlocks(test::FourFileBlocks()));
    // A number is reported bare and a name in quotes. The name game1 is not found because the tape
    // holds GAME1.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "..No file 5 on FOUR.TAP, which holds 4 files"},
        {"0", "..No file 0 on FOUR.TAP, which holds 4 files"},
        {"game1", "..No file \"game1\" on FOUR.TAP, which holds 4 files"},
    };
    for (const auto& [from, line] : cases) {
        test::RecordingReporter reporter;
        PlaybackRequest request;
        request.Tape = tree / "four.tap";
        request.Output = tree / "out.wav";
        request.From = from;
        const Outcome outcome = BuildPlayback(request, reporter);
        EXPECT_FALSE(outcome.Complete()) << from;
        EXPECT_FALSE(std::filesystem::exists(tree / "out.wav")) << from;
        // Without two lines, size() - 2 would wrap round, as the size is unsigned. The reason is
        // expected just before the closing line.
        ASSERT_GE(reporter.Lines.size(), 2U);
        EXPECT_EQ(reporter.Lines[reporter.Lines.size() - 2], line);
        EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    }
}

}  // namespace
}  // namespace zoka

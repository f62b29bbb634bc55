/*
 * Turns tapes into signals and back, and checks what the decoder finds, reports and saves. Signals
 * come from the project's own encoder by way of EncodeTape or are laid down cycle by cycle with
 * SignalBuilder. DecoderTest writes them as a recording and runs DecodeRecording with a scripted
 * answer to the save question, leaving the outcome, the report and the saved tape for the test to
 * look at. The tests near the end do without files and reports: they hand bare samples to
 * GatherBlocks or to a DeckDecoder, the latter also cut into pieces, and compare the blocks that
 * come out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "conversion/block_fixture.h"
#include "operations/decoding.h"
#include "operations/playback.h"
#include "signal/deck_decoder.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

// GoogleTest makes a new fixture for each test, so none sees another's files or report. tree has
// to be declared before tempFolder and save, whose initialisers use it.
class DecoderTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
    std::filesystem::path tempFolder = tree.Root();
    test::ScriptedSaveName save{tree / "saved.tap"};
    Outcome outcome;

    // Returns the encoder's WAV bytes. The encoder gets a reporter of its own, so its lines never
    // mix with those of the decoding. It works in the tree root whatever tempFolder says, so a
    // test may point the decoder elsewhere.
    Bytes EncodeTape(const Bytes& tapeFile, TapeSpeed speed) {
        test::WriteFile(tree / "in.tap", tapeFile);
        test::RecordingReporter encoding;
        const Outcome encoded = BuildPlayback({tree / "in.tap", speed, tree.Root()}, encoding);
        EXPECT_TRUE(encoded.Complete());
        return test::ReadFile(encoded.Produced);
    }

    // Decodes the wave file bytes; the report lines are those of the decoding only.
    void Decode(const Bytes& waveFile) {
        test::WriteFile(tree / "rec.wav", waveFile);
        // Lets a test decode several recordings in turn and compare each report by itself.
        // save.Asked is not reset and counts on.
        reporter.Lines.clear();
        outcome = DecodeRecording({tree / "rec.wav", tempFolder, save.Chooser()}, reporter);
    }

    Bytes Saved() { return test::ReadFile(tree / "saved.tap"); }
    bool HasLine(const std::string& line) const {
        return std::find(reporter.Lines.begin(), reporter.Lines.end(), line) != reporter.Lines.end();
    }
};

// Blocks of the sizes a real tape has: header blocks, full data blocks and
// the shorter last blocks of files.
std::vector<Bytes> SomeBlocks(int count, std::uint32_t seed) {
    std::vector<Bytes> blocks;
    for (int n = 0; n < count; ++n) {
        if (n % 3 == 0) {
            blocks.push_back(test::HeaderBlock("FILE" + std::to_string(n)));
        } else {
            // Blocks come in threes: a header, a full block of 4096 data bytes and one of 1 to
            // 4000. The added 1 rules out an empty block. With seed 17 and n = 2 the sum is
            // 344081, which leaves 81, so the block gets 82 data bytes.
            const std::size_t size = n % 3 == 1 ? 4096 : 1 + (seed * 7919 + n * 104729) % 4000;
            blocks.push_back(test::DataBlock(test::RandomBytes(size, seed + n)));
        }
    }
    return blocks;
}

class RoundTripTest : public DecoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(RoundTripTest, EncodedTapeDecodesToTheSameBlocks) {
    const std::vector<Bytes> blocks = SomeBlocks(GetParam(), 17);
    const Bytes tape = test::TapeOfBlocks(blocks, "described");
    Decode(EncodeTape(tape, TapeSpeed::Normal));
    ASSERT_EQ(reporter.Lines.back(), "Process complete");
    const Bytes saved = Saved();
    EXPECT_EQ(test::BlocksOf(saved), blocks);
    // Same table and data; the decoder writes an empty description.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 128, tape.begin()));
    EXPECT_TRUE(std::equal(saved.begin() + 512, saved.end(), tape.begin() + 512, tape.end()));
    // Bytes 160 to 511 are the description: 352 of them, each 0, although the input tape had one.
    EXPECT_EQ(std::count(saved.begin() + 160, saved.begin() + 512, 0), 352);
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

INSTANTIATE_TEST_SUITE_P(BlockCounts, RoundTripTest, ::testing::Values(1, 2, 5, 31));

TEST_F(DecoderTest, TwoBlocksGiveTheTenLinesOfAFullRun) {
    Decode(EncodeTape(test::TapeOfBlocks({test::HeaderBlock("A"), test::DataBlock({4, 5})}), TapeSpeed::Normal));
    EXPECT_EQ(reporter.Lines,
              (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data", "....1. block found",
                     "....2. block found", "..Gathering complete", "..Saving TEMP file",
                     "..File: " + (tree / "saved.tap").string() + " saved", "Process complete"}));
    EXPECT_EQ(save.Asked, 1);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.Produced, tree / "saved.tap");
    EXPECT_TRUE(outcome.TempFile.empty());
}

// The decoder reads normal speed only. A tape at another speed is treated as a recording that
// holds nothing: the run is aborted and no name is asked for.
TEST_F(DecoderTest, HalfAndMaxSpeedSignalsFindNoBlock) {
    for (TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Max}) {
        Decode(EncodeTape(test::TapeOfBlocks({{1, 2, 3}}), speed));
        EXPECT_EQ(reporter.Lines, (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data",
                                         "..Gathering complete", "..No TAPE data found", "Process aborted"}));
        EXPECT_EQ(save.Asked, 0);
    }
}

// Two of the signals lie on either side of the 5000 samples skipped after a block start.
// startNearTheEnd has 100 + 200 * 18 = 3700 samples, so the skip cannot finish. noByte has 400 *
// 18 = 7200 samples of lead-in, so the skip ends inside it and the sync is reached, but no bits
// follow.
struct NothingCase {
    const char* name;
    Bytes samples;
};

class NothingFoundTest : public DecoderTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingFoundTest, AbortsWithoutAskingForAName) {
    Decode(test::WaveFile(GetParam().samples));
    EXPECT_EQ(reporter.Lines, (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data",
                                     "..Gathering complete", "..No TAPE data found", "Process aborted"}));
    EXPECT_EQ(save.Asked, 0);
    // Aborted means that nothing was found; Terminated is kept for failures and for blocks that
    // were lost or damaged.
    EXPECT_EQ(outcome.End, Ending::Aborted);
    // No empty tape is written anywhere.
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Recordings, NothingFoundTest,
    ::testing::Values(NothingCase{"empty", {}}, NothingCase{"silence", Bytes(50000, 128)},
                      NothingCase{"lessThanACycle", {151, 151, 104, 104, 151}},
                      // A start 5000 samples or less before the end ends gathering.
                      NothingCase{"startNearTheEnd", test::SignalBuilder().Level(128, 100).Cycle(18, 200).Samples()},
                      // Lead-in and sync but no byte and no end.
                      NothingCase{"noByte", test::SignalBuilder().Cycle(18, 400).Cycle(30).Cycle(18, 2).Samples()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DecoderTest, EndMarkWithFiveLeadCyclesNeverEndsTheBlock) {
    test::SignalBuilder signal;
    signal.Block(Bytes{1, 2}).Level(151, 1000);
    // The third argument gives the second block five closing lead cycles, where the end marks
    // written out by hand in these tests have four.
    signal.Block(Bytes{3}, 5000, 5).Level(151, 1000);
    signal.Block(Bytes{4}).Level(151, 1000);
    Decode(test::WaveFile(signal.Samples()));
    // The second block swallows the third: only the first is saved.
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{1, 2}}));
}

// A block that never ended leaves no tape at all, never an empty one
// saved as complete.
TEST_F(DecoderTest, BlockThatNeverEndsSavesNoTapeAndIsTerminated) {
    test::SignalBuilder signal;
    signal.Cycle(18, 5000).Cycle(30).Payload(Bytes{9, 9, 9});
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_TRUE(HasLine("..A block began and never ended: 3 bytes not saved"));
    EXPECT_TRUE(HasLine("..Use zoka-tape recover"));
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_EQ(save.Asked, 0);
    EXPECT_FALSE(std::filesystem::exists(tree / "saved.tap"));
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

// An empty block would be a 0 in the table, which ends it for every reader
// and hides the blocks after it: it is reported and left out.
TEST_F(DecoderTest, BlockWithoutBytesIsLeftOutAndTheRunIsTerminated) {
    const Bytes good = test::HeaderBlock("AFTER");
    test::SignalBuilder signal;
    signal.Block(Bytes{}).Level(151, 1000).Block(good);
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_TRUE(HasLine("....Block 1: no bytes, not saved"));
    // The empty block still takes number 1, so the good one is announced as 2 although it is the
    // first on the saved tape.
    EXPECT_TRUE(HasLine("....2. block found"));
    EXPECT_EQ(test::BlocksOf(Saved()), std::vector<Bytes>{good});
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
}

// Every block is checked as verification checks it: a chunk whose CRC
// fails, or bytes with no block structure, make the run terminated, and
// the blocks are still saved for a closer look.
TEST_F(DecoderTest, BlocksThatFailTheirCheckAreReportedAndTheRunIsTerminated) {
    Bytes badCrc = test::DataBlock(test::RandomBytes(600, 4));
    // Chunk 2 starts at 3 + 259 = 262 with its length byte, so offset 272 is its tenth data byte.
    // The stored CRC stays as it was and no longer fits.
    badCrc[3 + 259 + 10] ^= 0x01;  // a data byte of chunk 2
    const std::vector<Bytes> blocks{test::HeaderBlock("A"), badCrc, Bytes{1, 2, 3}};
    Decode(EncodeTape(test::TapeOfBlocks(blocks), TapeSpeed::Normal));
    EXPECT_TRUE(HasLine("....Block 2: 1 of 3 chunks failed their CRCs"));
    EXPECT_TRUE(HasLine("....Block 3: no block structure"));
    EXPECT_TRUE(HasLine("..2 of 3 blocks failed"));
    EXPECT_TRUE(HasLine("..Use zoka-tape recover"));
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_EQ(test::BlocksOf(Saved()), blocks);
}

TEST_F(DecoderTest, BitsArriveLeastSignificantFirst) {
    test::SignalBuilder signal;
    // After lead-in and sync, one cycle of 14 samples is a 1 and seven of 22 are zeros. The first
    // bit is bit 0, giving 0x01; the opposite order would give 0x80. Four lead cycles, a high
    // stretch and a longer low one make up the end mark.
    signal.Cycle(18, 5000).Cycle(30).Cycle(14).Cycle(22, 7).Cycle(18, 4).Level(151, 9).Level(104, 15);
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{0x01}}));
}

// A whole cassette side: the blocks go into as many tape files as they
// need, split where a file starts, each saved beside the chosen name.
TEST_F(DecoderTest, RecordingWithMoreThan31BlocksIsSavedAsSeveralTapeFiles) {
    std::vector<Bytes> blocks;
    // Ten files of a header and three data blocks are 40 blocks. A tape file holds 31, but the
    // split falls where a file starts: seven whole files, 28 blocks, go into the first tape and
    // the other 12 into the second.
    for (int file = 0; file < 10; ++file) {
        blocks.push_back(test::HeaderBlock("F" + std::to_string(file)));
        for (int n = 0; n < 3; ++n)
            blocks.push_back(test::DataBlock(test::RandomBytes(n < 2 ? 4096 : 9, file * 3 + n)));
    }
    test::SignalBuilder signal;
    for (const Bytes& block : blocks) signal.Block(block, 300).Level(151, 100);
    Decode(test::WaveFile(signal.Samples()));
    EXPECT_TRUE(HasLine("....40. block found"));
    EXPECT_TRUE(HasLine("..40 blocks: more than one tape file holds, saved as 2 tape files"));
    EXPECT_TRUE(HasLine("..File: " + (tree / "saved.tap").string() + " saved"));
    EXPECT_TRUE(HasLine("..File: " + (tree / "saved-2.tap").string() + " saved"));
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    // Seven files of four blocks fit the first; the eighth starts the second.
    EXPECT_EQ(test::BlocksOf(Saved()), std::vector<Bytes>(blocks.begin(), blocks.begin() + 28));
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "saved-2.tap")),
              std::vector<Bytes>(blocks.begin() + 28, blocks.end()));
    EXPECT_EQ(outcome.Parts, (std::vector<std::filesystem::path>{tree / "saved.tap", tree / "saved-2.tap"}));
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp-2.tap"));
}

TEST_F(DecoderTest, OverlongBlockIsCutAt4147Bytes) {
    // A block has at most 3 + 16 * 259 = 4147 bytes, so the last 53 of these 4200 are lost. What
    // was read up to there is still saved.
    const Bytes data = test::RandomBytes(4200, 3);
    test::SignalBuilder signal;
    signal.Block(data);
    Decode(test::WaveFile(signal.Samples()));
    const std::vector<Bytes> blocks = test::BlocksOf(Saved());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], Bytes(data.begin(), data.begin() + 4147));
    EXPECT_TRUE(HasLine("....Block longer than 4147 bytes: the rest was dropped"));
}

TEST_F(DecoderTest, CancelledSaveKeepsTheTemporaryTape) {
    // An empty answer means the question was cancelled. That is no failure: the run still ends as
    // complete, and outcome.TempFile tells the caller where the blocks lie.
    save.Answer.clear();
    const Bytes block = test::HeaderBlock("ONE");
    Decode(EncodeTape(test::TapeOfBlocks({block}), TapeSpeed::Normal));
    ASSERT_GE(reporter.Lines.size(), 2u);
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2), "..File not saved");
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_EQ(outcome.TempFile, tree / "~zokamp.tap");
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "~zokamp.tap")), (std::vector<Bytes>{block}));
}

TEST_F(DecoderTest, FailedCopyIsAFailureAndKeepsTheTemporaryTape) {
    // The folder is not there, so the copy fails after decoding has succeeded. Unlike a cancelled
    // question this counts as a failure, yet the blocks survive in the temporary tape.
    save.Answer = tree / "missing folder" / "x.tap";
    const Bytes block = test::HeaderBlock("ONE");
    Decode(EncodeTape(test::TapeOfBlocks({block}), TapeSpeed::Normal));
    ASSERT_FALSE(reporter.Lines.empty());
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_FALSE(HasLine("Process complete"));
    EXPECT_TRUE(HasLine("..File not saved: can't write " + save.Answer.string() + ": No such file or directory"));
    EXPECT_EQ(outcome.TempFile, tree / "~zokamp.tap");
    ASSERT_TRUE(std::filesystem::exists(tree / "~zokamp.tap"));
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "~zokamp.tap")), (std::vector<Bytes>{block}));
    // Nothing half-written is left beside the target either.
    EXPECT_FALSE(std::filesystem::exists(tree / "missing folder"));
}

TEST_F(DecoderTest, UncreatableTemporaryTapeGathersNothing) {
    const Bytes wave = EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal);
    tempFolder = tree / "gone";
    Decode(wave);
    ASSERT_GE(reporter.Lines.size(), 2u);
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2),
              "Can't create TAPE: " + (tree / "gone" / "~zokamp.tap").string() + ": No such file or directory");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(save.Asked, 0);
}

TEST_F(DecoderTest, NoTemporaryFolderIsAFailureNotTheCurrentFolder) {
    const Bytes wave = EncodeTape(test::TapeOfBlocks({{1}}), TapeSpeed::Normal);
    tempFolder.clear();
    // A fallback to the current folder would write into the tree, where the last check would see
    // it. The current folder belongs to the whole process, so it is moved out of the tree again
    // before an assertion can end the test.
    std::filesystem::current_path(tree.Root());
    Decode(wave);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    ASSERT_GE(reporter.Lines.size(), 2u);
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2), "Can't create TAPE: no private temporary folder");
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
}

TEST_F(DecoderTest, FullDiskWhileWritingTheTapeIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Bytes wave =
        EncodeTape(test::TapeOfBlocks({test::RandomBytes(4147, 1), test::RandomBytes(4147, 2)}), TapeSpeed::Normal);
    // The decoder opens its temporary tape by this name and reaches /dev/full, which opens
    // normally and refuses writes with "no space left". The error thus comes while writing, though
    // the report words it like a failed creation.
    std::filesystem::create_symlink("/dev/full", tree / "~zokamp.tap");
    Decode(wave);
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(reporter.Lines.at(reporter.Lines.size() - 2),
              "Can't create TAPE: " + (tree / "~zokamp.tap").string() + ": No space left on device");
    EXPECT_FALSE(HasLine("Process complete"));
    EXPECT_EQ(save.Asked, 0);
}

TEST_F(DecoderTest, UnreadableRecordingReportsOnceAndDecodesNothing) {
    for (const Bytes& file : {Bytes{}, Bytes(43, 0)}) {
        Decode(file);
        EXPECT_EQ(outcome.End, Ending::Terminated);
        EXPECT_EQ(reporter.Lines,
                  (Lines{"Can't read WAVE: " + (tree / "rec.wav").string() + ": shorter than a WAVE header",
                         "Process TERMINATED"}));
        EXPECT_FALSE(std::filesystem::exists(tree / "~zokamp.tap"));
    }
    // Decode would create the file, so the missing one is passed to DecodeRecording directly and
    // the lines are cleared by hand.
    reporter.Lines.clear();
    outcome = DecodeRecording({tree / "none.wav", tempFolder, save.Chooser()}, reporter);
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_EQ(reporter.Lines, (Lines{"Can't read WAVE: " + (tree / "none.wav").string() + ": No such file or directory",
                                     "Process TERMINATED"}));
    EXPECT_EQ(save.Asked, 0);
}

TEST_F(DecoderTest, HeaderIsNotConsultedEveryByteAfter44IsASample) {
    Bytes file = EncodeTape(test::TapeOfBlocks({{5, 6}}), TapeSpeed::Normal);
    // Offsets 20 to 35 hold the format, channels, rates and sample size. The decoder skips the
    // header by its length alone; refusing other formats is left to the decode command.
    std::fill(file.begin() + 20, file.begin() + 36, 0xEE);  // nonsense format fields
    Decode(file);
    EXPECT_EQ(test::BlocksOf(Saved()), (std::vector<Bytes>{{5, 6}}));
}

TEST_F(DecoderTest, HeaderOnlyRecordingIsReadAndHoldsNoSamples) {
    // 44 bytes are enough to be read, so the run is aborted for want of data, not terminated as it
    // is for 43.
    Decode(Bytes(44, 0));
    EXPECT_EQ(reporter.Lines.back(), "Process aborted");
    EXPECT_TRUE(HasLine("..No TAPE data found"));
}

// The blocks GatherBlocks finds in `samples`.
std::vector<Bytes> Gathered(const Bytes& samples) {
    std::vector<Bytes> blocks;
    GatherBlocks(samples, [&](const GatheredBlock& block) {
        blocks.emplace_back(block.Bytes.begin(), block.Bytes.end());
        return true;
    });
    return blocks;
}

// Every byte value, each bit a cycle of `one` or `zero` samples.
Bytes EveryByteAt(int one, int zero, const Bytes& bytes) {
    test::SignalBuilder signal;
    signal.Cycle(18, 5000).Cycle(30);
    for (std::uint8_t byte : bytes) {
        // Bit 0 goes first. For 0x05 the cycles are one, zero, one and then five times zero.
        for (int bit = 0; bit < 8; ++bit) signal.Cycle((byte >> bit) & 1 ? one : zero);
    }
    signal.Cycle(18, 4).Level(151, 9).Level(104, 15);
    return signal.Samples();
}

struct BitTiming {
    const char* name;
    int one, zero;
};

void PrintTo(const BitTiming& c, std::ostream* out) { *out << c.name; }

class BitTimingTest : public ::testing::TestWithParam<BitTiming> {};

// A deck that runs a little slow or fast still gives bit cycles inside the
// classes: 14 to 17 samples for a 1, 22 to 26 for a 0.
TEST_P(BitTimingTest, EveryByteDecodesAtTheEdgesOfTheBitClasses) {
    Bytes all(256);
    for (int value = 0; value < 256; ++value) all[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(Gathered(EveryByteAt(GetParam().one, GetParam().zero, all)), std::vector<Bytes>{all});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Timings, BitTimingTest,
                         ::testing::Values(BitTiming{"shortestBits", 14, 22}, BitTiming{"longestOnes", 17, 22},
                                           BitTiming{"longestZeros", 14, 26}, BitTiming{"longestBits", 17, 26}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(GatherBlocks, StrayBitAtTheEndOfABlockDoesNotShiftTheNextBlock) {
    test::SignalBuilder signal;
    // The first block carries one bit cycle more than its two bytes.
    signal.Cycle(18, 5000).Cycle(30).Payload(Bytes{1, 2}).Cycle(14).Cycle(18, 4).Level(151, 9).Level(104, 15);
    signal.Level(151, 1000).Block(Bytes{0xA5, 0x3C, 0x0F});
    // If the stray 1 were carried over, it would become bit 0 of the next byte and 0xA5 would come
    // out as 0x4B. The bit count has to start anew with each block.
    EXPECT_EQ(Gathered(signal.Samples()), (std::vector<Bytes>{{1, 2}, {0xA5, 0x3C, 0x0F}}));
}

// What a decoder gave: every block with its overflow flag, and the result.
struct Gathering {
    std::vector<std::pair<Bytes, bool>> Blocks;
    GatherResult Result;
};

// `samples` fed to one DeckDecoder `piece` samples at a time (all at once
// when 0); the handler stops after `stopAfter` blocks when that is not 0.
Gathering GatherInPieces(const Bytes& samples, std::size_t piece, int stopAfter) {
    Gathering gathering;
    DeckDecoder decoder([&](const GatheredBlock& block) {
        gathering.Blocks.emplace_back(Bytes(block.Bytes.begin(), block.Bytes.end()), block.Overflow);
        // False asks the decoder to stop, and it is given on the block that reaches the limit:
        // with stopAfter 2 the first call returns true and the second false.
        return stopAfter == 0 || static_cast<int>(gathering.Blocks.size()) < stopAfter;
    });
    const std::span<const std::uint8_t> all(samples);
    // Zero becomes the full length. The floor of 1 keeps the step above zero for an empty
    // recording.
    if (piece == 0) piece = std::max<std::size_t>(all.size(), 1);
    for (std::size_t at = 0; at < all.size(); at += piece) {
        decoder.Feed(all.subspan(at, std::min(piece, all.size() - at)));
    }
    // Called after the last piece, when it is certain that a block still open has no end.
    gathering.Result = decoder.Finish();
    return gathering;
}

// Level 128 up to where the next cycle's fall, and so a block start, lands
// on sample `index`.
void StartBlockAt(test::SignalBuilder& signal, std::size_t index) {
    const std::size_t size = signal.Samples().size();
    // The lengths are unsigned, so without this a signal already past the spot would wrap to an
    // enormous count.
    ASSERT_LE(size + 9, index);
    // The next cycle has 18 samples with a high half of nine, so it must begin nine before index.
    // For an empty signal and 4032, 4023 samples are added, the high half takes 4023 to 4031 and
    // the fall comes on 4032.
    signal.Level(128, index - 9 - size);
}

void Noise(test::SignalBuilder& signal, std::size_t count, std::uint32_t seed) {
    for (std::uint8_t sample : test::RandomBytes(count, seed)) signal.Level(sample, 1);
}

Bytes SeveralBlocksAndNoise() {
    test::SignalBuilder signal;
    Noise(signal, 3000, 1);
    signal.Block(test::RandomBytes(300, 2)).Level(151, 1000);
    Noise(signal, 20000, 3);
    // The empty block counts here: the decoder hands it on, and leaving it out is up to the code
    // that saves. With the blocks of 300 and 11 bytes that makes three.
    signal.Block(Bytes{}).Level(151, 500).Block(test::RandomBytes(11, 4));
    Noise(signal, 777, 5);
    return signal.Samples();
}

// Block starts on samples 4032 (a multiple of 7, 8 and 9) and 4096 * 4,
// and one whose skip ends on sample 4096 * 8.
Bytes StartsOnPieceBoundaries() {
    test::SignalBuilder signal;
    StartBlockAt(signal, 4032);
    signal.Block(Bytes{1, 2, 3}, 300);
    StartBlockAt(signal, 4096 * 4);
    signal.Block(Bytes{4, 5}, 300);
    // The skip is 5000 samples long, so a start at 32768 - 5000 = 27768 ends it just where a piece
    // of 4096 begins.
    StartBlockAt(signal, 4096 * 8 - 5000);
    signal.Block(Bytes{6}, 300);
    return signal.Samples();
}

Bytes EndsInsideTheSkip() {
    test::SignalBuilder signal;
    // The second start has at most 200 * 18 = 3600 samples after it, fewer than the 5000 to be
    // skipped, so the recording runs out during the skip and only the first block counts.
    signal.Block(Bytes{7, 8}).Level(151, 100).Cycle(18, 200);
    return signal.Samples();
}

Bytes ThirtyThreeBlocks() {
    test::SignalBuilder signal;
    // More blocks than one tape file holds, since that limit is not the decoder's. Each carries
    // its own number, so a lost or doubled block would show.
    for (int n = 0; n < 33; ++n) signal.Block(Bytes{static_cast<std::uint8_t>(n)}, 300).Level(151, 100);
    return signal.Samples();
}

Bytes OverlongBlockThenAnother() {
    test::SignalBuilder signal;
    signal.Block(test::RandomBytes(4200, 3)).Level(151, 1000).Block(Bytes{9});
    return signal.Samples();
}

Bytes UnfinishedBlock() {
    test::SignalBuilder signal;
    signal.Cycle(18, 5000).Cycle(30).Payload(Bytes{9, 9, 9});
    return signal.Samples();
}

struct PieceCase {
    const char* name;
    Bytes (*recording)();
    int stopAfter;    // 0: the handler never stops
    int blocksFound;  // what the whole recording gives
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

class DeckDecoderPiecesTest : public ::testing::TestWithParam<PieceCase> {};

// However a recording is cut into pieces, the decoder finds what it finds
// in the whole: the state it carries across a cut (phase, the skip after a
// block start, the last crossing, the sample before) must be whole too.
TEST_P(DeckDecoderPiecesTest, AnyPieceSizeGivesTheBlocksOfTheWholeRecording) {
    const Bytes samples = GetParam().recording();
    Gathering whole;
    GatherBlocks(samples, [&](const GatheredBlock& block) {
        whole.Blocks.emplace_back(Bytes(block.Bytes.begin(), block.Bytes.end()), block.Overflow);
        return GetParam().stopAfter == 0 || static_cast<int>(whole.Blocks.size()) < GetParam().stopAfter;
    });
    whole.Result = GatherInPieces(samples, 0, GetParam().stopAfter).Result;
    // Ties the comparison to a known count; otherwise a decoder that never finds anything would
    // agree with itself and pass.
    ASSERT_EQ(whole.Result.BlocksFound, GetParam().blocksFound);
    // Pieces of 1 cut between all neighbouring samples, 7, 8 and 9 shift the cuts against the
    // cycles, 4096 meets the positions laid out by StartsOnPieceBoundaries, and 0 is one single
    // piece.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{4096}, std::size_t{0}}) {
        const Gathering pieces = GatherInPieces(samples, piece, GetParam().stopAfter);
        EXPECT_EQ(pieces.Blocks, whole.Blocks) << "pieces of " << piece;
        EXPECT_EQ(pieces.Result.BlocksFound, whole.Result.BlocksFound) << "pieces of " << piece;
        EXPECT_EQ(pieces.Result.UnfinishedBytes, whole.Result.UnfinishedBytes) << "pieces of " << piece;
        EXPECT_EQ(pieces.Result.Stopped, whole.Result.Stopped) << "pieces of " << piece;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Recordings, DeckDecoderPiecesTest,
    ::testing::Values(PieceCase{"severalBlocksAndNoise", SeveralBlocksAndNoise, 0, 3},
                      PieceCase{"startsOnPieceBoundaries", StartsOnPieceBoundaries, 0, 3},
                      PieceCase{"endsInsideTheSkip", EndsInsideTheSkip, 0, 1},
                      PieceCase{"moreThan31Blocks", ThirtyThreeBlocks, 0, 33},
                      PieceCase{"handlerStopsAfterTwo", ThirtyThreeBlocks, 2, 2},
                      PieceCase{"longerThan4147Bytes", OverlongBlockThenAnother, 0, 2},
                      PieceCase{"unfinishedBlock", UnfinishedBlock, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zoka

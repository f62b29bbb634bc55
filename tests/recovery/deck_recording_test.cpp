// The deck's record path after STOP: the fixed-timing decoder as always, and
// the recovery when the decoder finds nothing or a block that fails its
// CRCs, with the tape that has more good blocks offered for saving.
#include "operations/deck_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "recordings.h"
#include "support/recording_reporter.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Lines = std::vector<std::string>;
using Source = DeckRecording::Source;

// The short tape as the deck records it from a computer that runs a
// little fast, through a noisy cable: 8-bit mono at 44100.
Bytes OffSpeedNoisyRecording() {
    test::Damage damage;
    damage.Speed = 1.12;
    damage.Left.Level = 0.4;
    damage.Left.NoiseSnrDb = 14;
    damage.Format = test::SampleFormat::Unsigned8;
    return test::MakeRecording(test::ShortTapeSignal(TapeSpeed::Normal), damage);
}

// Blocks a tape gets from the deck's decoder with a failing CRC, whoever
// reads them: the second chunk's stored CRC is wrong.
std::vector<Bytes> BlocksWithABadCrc() {
    std::vector<Bytes> blocks = test::ShortTapeBlocks();
    blocks[1][3 + 256 + 1] ^= 0x5A;
    return blocks;
}

class DeckRecordingTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::ScriptedSaveName save;
    test::TempTree tree;
    fs::path recording = tree / "~zokamp.wav";
    fs::path saved = tree / "Saved.tap";

    DeckRecording Decode(const Bytes& wave) {
        test::WriteFile(recording, wave);
        save.Answer = saved;
        return DecodeDeckRecording({recording, tree.Root(), save.Chooser()}, reporter);
    }
    bool LeftInTempFolder(const char* name) const { return fs::exists(tree.Root() / name); }
    bool Reported(const std::string& line) const {
        return std::find(reporter.Lines.begin(), reporter.Lines.end(), line) != reporter.Lines.end();
    }
};

TEST_F(DeckRecordingTest, ACompleteDecodeIsSavedExactlyAsBefore) {
    const Bytes wave = test::WaveFile(test::ShortTapeSignal(TapeSpeed::Normal));
    test::WriteFile(recording, wave);
    test::RecordingReporter before;
    test::ScriptedSaveName beforeSave{saved};
    ASSERT_TRUE(DecodeRecording({recording, tree.Root(), beforeSave.Chooser()}, before).Complete());
    const Bytes beforeTape = test::ReadFile(saved);
    fs::remove(saved);

    const DeckRecording result = Decode(wave);
    EXPECT_EQ(reporter.Lines, before.Lines);
    EXPECT_EQ(test::ReadFile(saved), beforeTape);
    EXPECT_EQ(beforeTape, test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_EQ(result.Offered, Source::Decoder);
    EXPECT_FALSE(result.RecoveryRun);
    EXPECT_EQ(result.DecoderGood, 2);
    EXPECT_EQ(save.Asked, 1);
}

TEST_F(DeckRecordingTest, AnOffSpeedNoisyRecordingComesBackThroughTheRecovery) {
    const DeckRecording result = Decode(OffSpeedNoisyRecording());

    ASSERT_TRUE(result.RecoveryRun);
    EXPECT_EQ(result.Offered, Source::Recovery);
    EXPECT_EQ(result.RecoveredGood, 2);
    EXPECT_LT(result.DecoderGood, 2);
    EXPECT_TRUE(result.Ended.Complete());
    EXPECT_EQ(test::ReadFile(saved), test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_EQ(save.Asked, 1);

    // The decoder's lines first, as they always were; then the recovery's
    // block by block, and which tape is offered.
    ASSERT_GE(reporter.Lines.size(), 4u);
    EXPECT_EQ(Lines(reporter.Lines.begin(), reporter.Lines.begin() + 4),
              (Lines{"Processing file:", "TEMP", "File type: TEMP", "..Gathering TAPE data"}));
    const auto recovering = std::find(reporter.Lines.begin(), reporter.Lines.end(), "..Recovering TAPE data");
    ASSERT_NE(recovering, reporter.Lines.end());
    EXPECT_EQ(*(recovering + 1), "....Block 1: header \"TEST\", 1 of 1 chunks good, speed x1.12, at 0.00 s");
    EXPECT_TRUE(Reported("..Offering the recovered tape (2 good blocks; the deck decoder's: " +
                         std::to_string(result.DecoderGood) + ")"));
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_FALSE(LeftInTempFolder("~zokamp.tap"));
    EXPECT_FALSE(LeftInTempFolder("~zokamp-deck.tap"));
}

// The fixed decoder reads a block of no bytes where the recording is
// damaged: the recovery runs too, and the tape offered holds the good
// blocks without an empty one, and is never called complete.
TEST_F(DeckRecordingTest, AnEmptyBlockFallsBackToTheRecoveryAndIsNeverComplete) {
    test::SignalBuilder signal;
    signal.Level(128, 2000).Block(Bytes{}).Level(128, 30000);
    for (const Bytes& block : test::ShortTapeBlocks()) signal.Block(block).Level(128, 30000);
    const DeckRecording result = Decode(test::WaveFile(signal.Samples()));

    EXPECT_TRUE(Reported("....Block 1: no bytes, not saved"));
    ASSERT_TRUE(result.RecoveryRun);
    EXPECT_TRUE(Reported("....Block 1: unreadable, at 0.05 s"));
    EXPECT_EQ(result.DecoderGood, 2);
    EXPECT_EQ(result.RecoveredGood, 2);
    EXPECT_EQ(result.Ended.End, Ending::Terminated);
    EXPECT_EQ(reporter.Lines.back(), "Process TERMINATED");
    EXPECT_EQ(test::ReadFile(saved), test::TapeOfBlocks(test::ShortTapeBlocks()));
}

// When the recovery reads more blocks good than the decoder, whose tape has
// some, the recovery's tape is the one saved.
TEST_F(DeckRecordingTest, MoreGoodBlocksFromTheRecoveryWinOverTheDecodersSome) {
    const std::vector<std::size_t> kClicks = {5, 9};
    Bytes samples = test::ShortTapeSignal(TapeSpeed::Normal);
    // Two clicks of one sample inside the data block: the fixed decoder
    // misreads a chunk; the recovery takes them out.
    const std::size_t dataStart = samples.size() - 30000;
    for (const std::size_t at : kClicks) samples[dataStart + at] = samples[dataStart + at] > 128 ? 0 : 255;
    const DeckRecording result = Decode(test::WaveFile(samples));

    ASSERT_TRUE(result.RecoveryRun);
    EXPECT_EQ(result.DecoderGood, 1);
    EXPECT_EQ(result.RecoveredGood, 2);
    EXPECT_EQ(result.Offered, Source::Recovery);
    EXPECT_TRUE(Reported("..Offering the recovered tape (2 good blocks; the deck decoder's: 1)"));
    EXPECT_EQ(test::ReadFile(saved), test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
}

// A whole cassette side is saved as two tape files: the first under the
// name chosen, the second beside it.
TEST_F(DeckRecordingTest, AFortyBlockRecordingIsSavedAsTwoTapeFiles) {
    std::vector<Bytes> blocks;
    for (int file = 0; file < 20; ++file) {
        blocks.push_back(test::HeaderBlock("PART" + std::to_string(file)));
        blocks.push_back(test::DataBlock(test::RandomBytes(30, file)));
    }
    test::SignalBuilder signal;
    for (const Bytes& block : blocks) signal.Block(block, 300).Level(151, 100);
    const DeckRecording result = Decode(test::WaveFile(signal.Samples()));

    EXPECT_EQ(result.Offered, Source::Decoder);
    EXPECT_FALSE(result.RecoveryRun);
    EXPECT_EQ(result.Ended.End, Ending::Complete);
    EXPECT_EQ(save.Asked, 1);
    EXPECT_TRUE(Reported("..File: " + saved.string() + " saved"));
    EXPECT_TRUE(Reported("..File: " + (tree / "Saved-2.tap").string() + " saved"));
    EXPECT_EQ(test::BlocksOf(test::ReadFile(saved)), std::vector<Bytes>(blocks.begin(), blocks.begin() + 30));
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "Saved-2.tap")),
              std::vector<Bytes>(blocks.begin() + 30, blocks.end()));
}

TEST_F(DeckRecordingTest, ATieKeepsTheDecodersTape) {
    const std::vector<Bytes> blocks = BlocksWithABadCrc();
    const Bytes tape = test::TapeOfBlocks(blocks);
    const DeckRecording result = Decode(test::WaveFile(test::EncodedSignal(tape, TapeSpeed::Normal)));

    EXPECT_TRUE(result.RecoveryRun);
    EXPECT_EQ(result.Offered, Source::Decoder);
    EXPECT_EQ(result.DecoderGood, 1);
    EXPECT_EQ(result.RecoveredGood, 1);
    EXPECT_TRUE(Reported("..1 of 2 blocks failed their chunk CRCs: trying recovery"));
    EXPECT_TRUE(Reported("..Offering the deck decoder's tape (1 good block; the recovery's: 1)"));
    EXPECT_EQ(test::ReadFile(saved), tape);
    EXPECT_FALSE(LeftInTempFolder("~zokamp-deck.tap"));
}

TEST_F(DeckRecordingTest, DecliningKeepsTheOfferedTapeInTheTemporaryFolder) {
    test::WriteFile(recording, OffSpeedNoisyRecording());
    const DeckRecording result = DecodeDeckRecording({recording, tree.Root(), save.Chooser()}, reporter);
    EXPECT_EQ(result.Offered, Source::Recovery);
    EXPECT_EQ(save.Asked, 1);
    EXPECT_TRUE(Reported("..File not saved"));
    EXPECT_EQ(test::ReadFile(tree.Root() / "~zokamp.tap"), test::TapeOfBlocks(test::ShortTapeBlocks()));
    EXPECT_FALSE(LeftInTempFolder("~zokamp-deck.tap"));
}

TEST_F(DeckRecordingTest, SilenceIsNoTapeToEitherReader) {
    const DeckRecording result = Decode(test::WaveFile(Bytes(3 * 44100, 128)));
    EXPECT_TRUE(result.RecoveryRun);
    EXPECT_EQ(result.Offered, Source::None);
    EXPECT_EQ(result.Ended.End, Ending::Aborted);
    EXPECT_EQ(save.Asked, 0);
    EXPECT_EQ(std::count(reporter.Lines.begin(), reporter.Lines.end(), "Process aborted"), 2);
    EXPECT_FALSE(LeftInTempFolder("~zokamp-deck.tap"));
}

TEST_F(DeckRecordingTest, AnUnreadableRecordingIsNotRecovered) {
    test::WriteFile(recording, Bytes(10, 0));
    const DeckRecording result = DecodeDeckRecording({recording, tree.Root(), save.Chooser()}, reporter);
    EXPECT_FALSE(result.RecoveryRun);
    EXPECT_EQ(reporter.Lines,
              (Lines{"Can't read WAVE: " + recording.string() + ": shorter than a WAVE header", "Process TERMINATED"}));
    EXPECT_EQ(save.Asked, 0);
}

}  // namespace
}  // namespace zoka

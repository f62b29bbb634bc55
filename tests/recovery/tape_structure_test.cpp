// Blocks that no decoder saw, found from the order of the blocks it did
// see: each way a block goes missing, as a recording with that block gone,
// through recovery, the deck's decoder and zoka-tape; and the tapes whose
// order only looks like a loss (a file of 0 bytes, a file of whole data
// blocks) left alone.
#include "operations/tape_structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "operations/decoding.h"
#include "operations/deck_recording.h"
#include "operations/recovery.h"
#include "recordings.h"
#include "signal/encoder.h"
#include "support/recording_reporter.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Role = PlacedBlock::Role;
using Lines = std::vector<std::string>;

// ---- The order alone ----------------------------------------------------

// Blocks of 2 s with gaps of 2.3 s, unless a case stretches one.
struct Layout {
    std::vector<Role> roles;
    std::vector<double> gaps;  // before each block after the first; default 2.3 s
};

std::vector<PlacedBlock> Place(const Layout& layout) {
    std::vector<PlacedBlock> blocks;
    double at = 0;
    for (std::size_t i = 0; i < layout.roles.size(); ++i) {
        if (i > 0) at += i - 1 < layout.gaps.size() ? layout.gaps[i - 1] : 2.3;
        PlacedBlock block;
        block.Kind = layout.roles[i];
        if (block.Kind == Role::Header) block.Name = "F" + std::to_string(i + 1);
        block.Start = at;
        block.End = at + 2.0;
        at = block.End;
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<std::string> LinesOf(const std::vector<MissingBlock>& missing) {
    std::vector<std::string> lines;
    for (const MissingBlock& block : missing) lines.push_back(block.Line);
    return lines;
}

constexpr Role H = Role::Header, F = Role::FullData, L = Role::LastData, U = Role::Unknown;

struct OrderCase {
    const char* name;
    Layout layout;
    double trailing;  // seconds of recording after the last block
    Lines expected;
};

TEST(TapeStructure, FindsEachPatternAndNothingInWholeTapes) {
    const std::vector<OrderCase> cases{
        {"two whole files", {{H, L, H, F, L}, {}}, 0, {}},
        {"starts with data", {{L, H, L}, {}}, 0, {"....Before block 1: the recording starts inside a file (no header)"}},
        {"data after a file's last block",
         {{H, F, L, L}, {}},
         0,
         {"....After block 3: a header block is missing (data block 4 follows the last block of a file)"}},
        {"two headers with a block's time between",
         {{H, H, L}, {8.6}},
         0,
         {"....After block 1: a data block is missing (header \"F1\" has no data)"}},
        {"a file of 0 bytes", {{H, H, L}, {}}, 0, {}},
        {"a file of 0 bytes between other files, gaps uneven", {{H, L, H, H, L}, {2.3, 3.0, 2.4}}, 0, {}},
        {"a full block, then a block's time, then a header",
         {{H, F, H, L}, {2.3, 8.6}},
         0,
         {"....After block 2: a data block is missing (file \"F1\" stops on a full data block)"}},
        {"a file of whole blocks", {{H, F, H, L}, {}}, 0, {}},
        {"a header, then room for its data at the end",
         {{H, L, H}, {}},
         6.0,
         {"....After block 3: a data block is missing (header \"F3\" has no data)"}},
        {"a header at the very end", {{H, L, H}, {}}, 0.5, {}},
        {"a full block, then room for more at the end",
         {{H, F}, {}},
         6.0,
         {"....After block 2: a data block is missing (file \"F1\" stops on a full data block)"}},
        // A failed block could be the one the order misses.
        {"a failed block between", {{H, U, H, L}, {2.3, 2.3, 2.3}}, 0, {}},
        // Beside failed blocks only, the gaps there show how long one is:
        // on a slow tape longer than the player's.
        // Gaps between good blocks never stand in for one: between two
        // headers alone, that one gap may hold the block.
        {"two headers alone with a block's time between", {{H, H}, {8.6}}, 0,
         {"....After block 1: a data block is missing (header \"F1\" has no data)"}},
        {"a file of 0 bytes among failed blocks, slow tape", {{H, U, H, H, U}, {3.4, 3.4, 3.4, 3.4}}, 0, {}},
        {"a block's time between headers among failed blocks", {{H, U, H, H, U}, {3.4, 3.4, 8.6, 3.4}}, 0,
         {"....After block 3: a data block is missing (header \"F3\" has no data)"}},
        {"data after a failed block", {{U, L, L}, {}}, 0,
         {"....After block 2: a header block is missing (data block 3 follows the last block of a file)"}},
    };
    for (const OrderCase& c : cases) {
        const std::vector<PlacedBlock> blocks = Place(c.layout);
        EXPECT_EQ(LinesOf(FindMissingBlocks(blocks, blocks.back().End + c.trailing)), c.expected) << c.name;
    }
}

TEST(TapeStructure, WithoutTimesOnlyTheOrderSpeaks) {
    std::vector<PlacedBlock> blocks = Place({{L, H, H, F}, {}});
    for (PlacedBlock& block : blocks) block.Start = block.End = std::nan("");
    EXPECT_EQ(LinesOf(FindMissingBlocks(blocks)),
              (Lines{"....Before block 1: the recording starts inside a file (no header)"}));
}

TEST(TapeStructure, RolesComeFromGoodBlocksOnly) {
    const BlockCheck full = CheckBlock(test::DataBlock(test::RandomBytes(4096, 3)));
    const BlockCheck shorter = CheckBlock(test::DataBlock(test::RandomBytes(4095, 3)));
    const BlockCheck header = CheckBlock(test::HeaderBlock("NAME"));
    EXPECT_EQ(RoleOf(full, true), Role::FullData);
    EXPECT_EQ(RoleOf(shorter, true), Role::LastData);
    EXPECT_EQ(RoleOf(header, true), Role::Header);
    EXPECT_EQ(RoleOf(header, false), Role::Unknown);
}

// ---- Recordings with a block gone ---------------------------------------

// Two files: "ONE" of a full data block and a short one, "TWO" of one
// short block.
const std::vector<Bytes>& TwoFiles() {
    static const std::vector<Bytes> blocks{test::HeaderBlock("ONE"), test::DataBlock(test::RandomBytes(4096, 11)),
                                           test::DataBlock(test::RandomBytes(300, 12)), test::HeaderBlock("TWO"),
                                           test::DataBlock(test::RandomBytes(200, 13))};
    return blocks;
}

// The encoder's signal of `blocks` at Normal speed with the blocks in
// `gone` (counting from 0) silenced where they were, and `leading`
// seconds of silence before it.
Bytes SignalWithout(const std::vector<Bytes>& blocks, const std::set<std::size_t>& gone, double leading = 0) {
    const CycleLengths lengths = CycleLengthsFor(TapeSpeed::Normal);
    Bytes signal(static_cast<std::size_t>(leading * 44100), 128);
    Bytes block;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        EncodeBlock(blocks[n], n > 0, lengths, block);
        if (gone.count(n) != 0) std::fill(block.begin(), block.end(), std::uint8_t{128});
        signal.insert(signal.end(), block.begin(), block.end());
    }
    return signal;
}

Bytes Recording(const Bytes& signal) {
    test::Damage damage;
    damage.Left.NoiseSnrDb = 30;
    return test::MakeRecording(signal, damage);
}

class MissingBlockRecording : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::ScriptedSaveName save;
    test::TempTree tree;

    fs::path Write(const std::string& name, const Bytes& bytes) {
        test::WriteFile(tree / name, bytes);
        return tree / name;
    }
    Recovery Recover(const std::vector<fs::path>& takes) {
        save.Answer = tree / "out.tap";
        return RecoverRecording(RecoverRequest{takes, tree.Root(), save.Chooser()}, reporter);
    }
    bool Said(const std::string& line) const {
        return std::find(reporter.Lines.begin(), reporter.Lines.end(), line) != reporter.Lines.end();
    }
};

struct GoneCase {
    std::set<std::size_t> gone;
    std::string line;  // the line that says so; empty when nothing is missing
    std::string count;
};

TEST_F(MissingBlockRecording, RecoveryReportsTheMissingBlockAndDoesNotComplete) {
    const std::vector<GoneCase> cases{
        {{0}, "....Before block 1: the recording starts inside a file (no header)", "..4 blocks: 4 good, 0 failed; 1 block missing"},
        {{3},
         "....After block 3: a header block is missing (data block 4 follows the last block of a file)",
         "..4 blocks: 4 good, 0 failed; 1 block missing"},
        {{1, 2}, "....After block 1: a data block is missing (header \"ONE\" has no data)",
         "..3 blocks: 3 good, 0 failed; 1 block missing"},
        {{2}, "....After block 2: a data block is missing (file \"ONE\" stops on a full data block)",
         "..4 blocks: 4 good, 0 failed; 1 block missing"},
        {{4}, "....After block 4: a data block is missing (header \"TWO\" has no data)",
         "..4 blocks: 4 good, 0 failed; 1 block missing"},
    };
    for (const GoneCase& c : cases) {
        reporter.Lines.clear();
        const Recovery recovery = Recover({Write("gone.wav", Recording(SignalWithout(TwoFiles(), c.gone)))});
        EXPECT_TRUE(Said(c.line)) << c.line;
        EXPECT_TRUE(Said(c.count)) << c.count;
        EXPECT_EQ(recovery.Result, Recovery::Verdict::Failed) << c.line;
        EXPECT_EQ(recovery.Ended.End, Ending::Terminated) << c.line;
        // What was read is still saved.
        EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "out.tap")).size(), TwoFiles().size() - c.gone.size());
    }
}

TEST_F(MissingBlockRecording, FilesOfNoBytesOrWholeBlocksAreComplete) {
    const std::vector<Bytes> tape{test::HeaderBlock("EMPTY"), test::HeaderBlock("WHOLE"),
                                  test::DataBlock(test::RandomBytes(4096, 5)), test::HeaderBlock("LAST"),
                                  test::HeaderBlock("TAIL"), test::DataBlock(test::RandomBytes(10, 6))};
    const Recovery recovery = Recover({Write("whole.wav", Recording(SignalWithout(tape, {})))});
    EXPECT_EQ(recovery.Result, Recovery::Verdict::Good);
    EXPECT_TRUE(recovery.Missing.empty()) << recovery.Missing.front().Line;
    EXPECT_EQ(recovery.Ended.End, Ending::Complete);
}

TEST_F(MissingBlockRecording, TakesAreJudgedOnOneTimeLine) {
    // The second take starts 1.3 s later. Each take lacks a different block:
    // together they hold the tape.
    const Recovery merged = Recover({Write("a.wav", Recording(SignalWithout(TwoFiles(), {1, 2}))),
                                     Write("b.wav", Recording(SignalWithout(TwoFiles(), {4}, 1.3)))});
    EXPECT_EQ(merged.Result, Recovery::Verdict::Good);
    EXPECT_TRUE(merged.Missing.empty()) << merged.Missing.front().Line;

    // Both lack the data of "ONE". The first take also lacks the header
    // "TWO" and starts 25 s later: the merged tape has the header "ONE"
    // from the first take and "TWO" from the second, and only on one time
    // line do they lie a block's time apart.
    reporter.Lines.clear();
    const Recovery lost = Recover({Write("a.wav", Recording(SignalWithout(TwoFiles(), {1, 2, 3}, 25))),
                                   Write("b.wav", Recording(SignalWithout(TwoFiles(), {1, 2})))});
    EXPECT_TRUE(Said("....After block 1: a data block is missing (header \"ONE\" has no data)"));
    EXPECT_EQ(lost.Ended.End, Ending::Terminated);
}

TEST_F(MissingBlockRecording, TheDecksDecoderSeesTheSameGaps) {
    // The deck's own recordings: 8-bit mono at 44100 samples per second.
    const fs::path recording = Write("deck.wav", test::WaveFile(SignalWithout(TwoFiles(), {1, 2})));
    const GatheredTape gathered = GatherRecording(DecodeRequest{recording, tree.Root(), save.Chooser()}, reporter);
    EXPECT_TRUE(Said("....After block 1: a data block is missing (header \"ONE\" has no data)"));
    EXPECT_TRUE(Said("..1 block missing"));
    EXPECT_EQ(gathered.MissingBlocks, 1);
    EXPECT_FALSE(gathered.Whole());

    reporter.Lines.clear();
    const Outcome whole =
        DecodeRecording(DecodeRequest{Write("whole.wav", test::WaveFile(SignalWithout(TwoFiles(), {}))), tree.Root(),
                                      save.Chooser()},
                        reporter);
    EXPECT_EQ(whole.End, Ending::Complete);
}

TEST_F(MissingBlockRecording, TheDecksRecordingWithABlockGoneIsNotComplete) {
    const fs::path recording = Write("~zokamp.wav", test::WaveFile(SignalWithout(TwoFiles(), {1, 2})));
    save.Answer = tree / "out.tap";
    const DeckRecording result = DecodeDeckRecording(DecodeRequest{recording, tree.Root(), save.Chooser()}, reporter);
    EXPECT_TRUE(Said("..1 block missing: trying recovery"));
    EXPECT_TRUE(result.RecoveryRun);
    EXPECT_EQ(result.Ended.End, Ending::Terminated);
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "out.tap")).size(), 3u);
}

}  // namespace
}  // namespace zoka

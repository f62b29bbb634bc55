// zoka-tape info, encode and decode, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "conversion/block_fixture.h"
#include "operations/playback.h"
#include "support/recording_reporter.h"
#include "support/run_command.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

using test::Bytes;
using test::Quote;
using Lines = std::vector<std::string>;

// Tool runs the program and returns its exit status and standard output, while Err gives what it
// wrote to standard error. The tests tell four statuses apart: 0 for done, 1 for a failure, 2 for
// wrong arguments and 3 for a recording in which nothing was found.
class CliTest : public test::ToolTest {
protected:
    // Arguments reach the program as one command line, so a path is quoted to stay a single
    // argument even with a space in it.
    std::string Path(const std::string& name) { return Quote((tree / name).string()); }
};

TEST_F(CliTest, InfoPrintsTheReportAndOneLinePerBlock) {
    // Neither block has a valid structure; info is expected to list offsets and lengths all the
    // same. The second block starts where the first ends, at 11.
    test::WriteFile(tree / "game.tap", test::TapeOfBlocks({Bytes(11, 1), Bytes(309, 2)}, "A game"));
    const test::CommandResult result = Tool("info " + Path("game.tap"));
    EXPECT_EQ(result.Status, 0);
    const Lines lines = result.Lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{"Processing file:", "GAME.TAP", "A game", "..File type: EP TAPE"}));
    // rfind from position 0 is a prefix check, so whatever follows the length on the line is left
    // open.
    EXPECT_EQ(lines[4].rfind("Block 1: offset 0, length 11", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("Block 2: offset 11, length 309", 0), 0u) << lines[5];
}

TEST_F(CliTest, EncodeWritesTheDecksPlaybackFileByteForByte) {
    const Bytes tape = test::TapeOfBlocks({test::RandomBytes(100, 1), test::RandomBytes(40, 2)});
    test::WriteFile(tree / "t.tap", tape);
    for (const auto& [name, speed] : {std::pair{"half", TapeSpeed::Half}, std::pair{"normal", TapeSpeed::Normal},
                                      std::pair{"max", TapeSpeed::Max}}) {
        const test::CommandResult result =
            Tool(std::string("encode --speed ") + name + " " + Path("t.tap") + " " + Path("out.wav"));
        ASSERT_EQ(result.Status, 0) << name;
        EXPECT_EQ(result.Lines().back(), "Process complete");

        // The same tape goes through BuildPlayback directly, and the command must match it in both
        // the file and the report. BuildPlayback names its file ~zokamp.wav in the folder it is
        // given, so the two outputs do not overwrite each other.
        test::RecordingReporter reporter;
        const Outcome outcome = BuildPlayback({tree / "t.tap", speed, tree.Root()}, reporter);
        ASSERT_TRUE(outcome.Complete()) << name;
        EXPECT_EQ(test::ReadFile(tree / "out.wav"), test::ReadFile(tree / "~zokamp.wav")) << name;
        EXPECT_EQ(result.Lines(), reporter.Lines) << name;
    }
}

// The signal from file 3 on is the end of the whole tape's: where the third
// file's header block starts (its gap included) the two agree to the sample.
TEST_F(CliTest, EncodeFromAFileIsTheWholeSignalFromThatFilesHeader) {
    const std::vector<Bytes> blocks = test::FourFileBlocks();
    test::WriteFile(tree / "four.tap", test::TapeOfBlocks(blocks));
    ASSERT_EQ(Tool("encode --speed half " + Path("four.tap") + " " + Path("whole.wav")).Status, 0);
    // LOADER is the name of file 3, so the number and the name must select the same blocks.
    for (const char* from : {"3", "LOADER"}) {
        const test::CommandResult result =
            Tool(std::string("encode --speed half --from ") + from + " " + Path("four.tap") + " " + Path("part.wav"));
        ASSERT_EQ(result.Status, 0) << from;
        const Bytes whole = test::ReadFile(tree / "whole.wav");
        const Bytes part = test::ReadFile(tree / "part.wav");
        // Where the whole signal's file 3 starts: blocks 1 to 4 as the encoder writes them.
        std::size_t start = 0;
        // File 3 starts at the fifth block, so the four before it are encoded again just to count
        // their samples. The vector is new on each pass, which makes its size the share of that
        // one block.
        for (std::size_t n = 0; n < 4; ++n) {
            std::vector<std::uint8_t> samples;
            // Block 1 alone is passed false, as a whole tape starts without the gap that precedes
            // later blocks. The gap before block 5 is not counted into start, because the partial
            // signal begins with it.
            EncodeBlock(blocks[n], n > 0, CycleLengthsFor(TapeSpeed::Half), samples);
            start += samples.size();
        }
        // Both files carry a 44-byte header that is left out of the comparison. With 1000 samples
        // in the whole and a start of 600, the part has to hold 400. std::equal takes its length
        // from the part alone, so the sizes must be settled first or it could read past the end of
        // the whole.
        ASSERT_EQ(part.size() - 44, whole.size() - 44 - start) << from;
        EXPECT_TRUE(std::equal(part.begin() + 44, part.end(), whole.begin() + 44 + static_cast<std::ptrdiff_t>(start)))
            << from;
    }
}

// An unknown file is named with the tape, and refused as other refusals are.
TEST_F(CliTest, EncodeFromAFileTheTapeDoesNotHoldIsRefused) {
    test::WriteFile(tree / "four.tap", test::TapeOfBlocks(test::FourFileBlocks()));
    // Digits are taken as a file's position and other text as its name, which the message puts in
    // quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"5", "..No file 5 on FOUR.TAP, which holds 4 files"},
        {"game1", "..No file \"game1\" on FOUR.TAP, which holds 4 files"},
    };
    for (const auto& [from, line] : cases) {
        const test::CommandResult result =
            Tool(std::string("encode --from ") + from + " " + Path("four.tap") + " " + Path("out.wav"));
        EXPECT_EQ(result.Status, 1) << from;
        EXPECT_EQ(result.Lines(),
                  (Lines{"Processing file:", "FOUR.TAP", "..File type: EP TAPE", line, "Process TERMINATED"}));
        EXPECT_FALSE(std::filesystem::exists(tree / "out.wav")) << from;
    }
}

TEST_F(CliTest, EncodeThenDecodeGivesBackTheBlocks) {
    // 4096 data bytes fill 16 chunks, the most a block holds, and 7 bytes give a single short one.
    const std::vector<Bytes> blocks{test::HeaderBlock("GAME"), test::DataBlock(test::RandomBytes(4096, 5)),
                                    test::DataBlock(test::RandomBytes(7, 6))};
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks(blocks));
    // No speed is given, so the default has to be one that decode understands; it finds nothing in
    // a half or max speed signal.
    ASSERT_EQ(Tool("encode " + Path("t.tap") + " " + Path("t.wav")).Status, 0);
    const test::CommandResult result = Tool("decode " + Path("t.wav") + " " + Path("back.tap"));
    EXPECT_EQ(result.Status, 0);
    // The saved line comes just before the closing line. With fewer than two lines the subtraction
    // would wrap and at() would throw, which fails the test instead of reading out of bounds.
    EXPECT_EQ(result.Lines().at(result.Lines().size() - 2), "..File: " + (tree / "back.tap").string() + " saved");
    EXPECT_EQ(test::BlocksOf(test::ReadFile(tree / "back.tap")), blocks);
}

TEST_F(CliTest, DecodeOfAMaxSpeedSignalIsAborted) {
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({{1, 2, 3}}));
    ASSERT_EQ(Tool("encode --speed max " + Path("t.tap") + " " + Path("t.wav")).Status, 0);
    const test::CommandResult result = Tool("decode " + Path("t.wav") + " " + Path("back.tap"));
    // Status 3 marks a run that ended in order but found no block; failures give 1.
    EXPECT_EQ(result.Status, 3);
    EXPECT_EQ(result.Lines().back(), "Process aborted");
    EXPECT_FALSE(std::filesystem::exists(tree / "back.tap"));
}

struct RefusedWave {
    const char* name;
    Bytes file;
    const char* found;
    bool pointsToRecover;  // another WAV format: recover reads it
};

class CliRefusedWaveTest : public CliTest, public ::testing::WithParamInterface<RefusedWave> {};

TEST_P(CliRefusedWaveTest, DecodeRefusesWithOneLineNamingWhatItFound) {
    test::WriteFile(tree / "in.wav", GetParam().file);
    const test::CommandResult result = Tool("decode " + Path("in.wav") + " " + Path("out.tap"));
    EXPECT_EQ(result.Status, 1);
    // The format is checked before the report starts, so standard output stays empty and the
    // refusal appears on standard error alone.
    EXPECT_TRUE(result.Out.empty());
    const std::string err = Err();
    const std::string hint = "Use zoka-tape recover for other formats\n";
    // An ends-with test. The size comparison has to come first, since the subtraction would wrap
    // for a shorter message.
    const bool hinted = err.size() >= hint.size() && err.compare(err.size() - hint.size(), hint.size(), hint) == 0;
    EXPECT_EQ(hinted, GetParam().pointsToRecover) << err;
    // One newline for the refusal and one more for the hint: the message may not spread over
    // several lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), hinted ? 2 : 1) << err;
    EXPECT_NE(err.substr(0, err.find('\n')).find(GetParam().found), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(tree / "out.tap"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Formats, CliRefusedWaveTest,
    ::testing::Values(RefusedWave{"sixteenBit", test::WaveFile(Bytes(100, 0), 1, 44100, 16), "found 16-bit mono PCM", true},
                      RefusedWave{"stereo", test::WaveFile(Bytes(100, 0), 2, 44100, 8), "found 8-bit stereo PCM", true},
                      RefusedWave{"rate", test::WaveFile(Bytes(100, 0), 1, 48000, 8), "at 48000 samples per second", true},
                      RefusedWave{"notRiff", Bytes(100, 'x'), "not a RIFF WAVE file", false},
                      RefusedWave{"tiny", Bytes{'R', 'I'}, "not a RIFF WAVE file", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct Failure {
    const char* name;
    const char* arguments;
    int status;
};

class CliFailureTest : public CliTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CliFailureTest, ExitsWithItsStatus) {
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({{1}}));
    std::string arguments = GetParam().arguments;
    // The folder is known only at run time, so DIR/ in the fixed arguments is replaced here. The
    // slash goes too, which means Folder() has to end in one for DIR/none.tap to become a path
    // inside the tree. Some cases name two paths, hence the loop.
    for (std::size_t at; (at = arguments.find("DIR/")) != std::string::npos;) {
        arguments.replace(at, 4, tree.Folder());
    }
    const test::CommandResult result = Tool(arguments);
    EXPECT_EQ(result.Status, GetParam().status) << result.Out << Err();
    if (GetParam().status == 2) {
        EXPECT_NE(Err().find("Usage"), std::string::npos);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliFailureTest,
    ::testing::Values(Failure{"noCommand", "", 2}, Failure{"unknownCommand", "play x", 2},
                      Failure{"helpOnUnknownCommand", "help play", 2},
                      Failure{"helpOnTwoCommands", "help info verify", 2},
                      Failure{"infoWithoutTape", "info", 2}, Failure{"badSpeed", "encode --speed fast a b", 2},
                      Failure{"encodeOneFile", "encode DIR/t.tap", 2},
                      Failure{"missingTape", "info DIR/none.tap", 1},
                      Failure{"encodeMissingTape", "encode DIR/none.tap DIR/o.wav", 1},
                      Failure{"encodeUnwritableWave", "encode DIR/t.tap DIR/no/o.wav", 1},
                      Failure{"decodeMissingWave", "decode DIR/none.wav DIR/o.tap", 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(CliTest, DecodeThatCannotSaveKeepsTheTapeAndSaysWhere) {
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({{1, 2}}));
    ASSERT_EQ(Tool("encode " + Path("t.tap") + " " + Path("t.wav")).Status, 0);
    // The folder "no" does not exist, so decoding succeeds and only the final save fails.
    const test::CommandResult result = Tool("decode " + Path("t.wav") + " " + Path("no/back.tap"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Lines().back(), "Process TERMINATED");
    const std::string err = Err();
    const std::string prefix = "Temporary files kept in ";
    // Must hold before the path is cut out, because the folder taken from this text is deleted at
    // the end.
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    // The message is the 24-character prefix, the folder and a newline, which the minus one drops.
    // The folder ends in a slash, so a file name can be appended directly.
    const std::string folder = err.substr(prefix.size(), err.size() - prefix.size() - 1);
    EXPECT_EQ(test::BlocksOf(test::ReadFile(folder + "~zokamp.tap")), (std::vector<Bytes>{{1, 2}}));
    // A failed save keeps the folder for the user, so the test has to remove it itself.
    std::filesystem::remove_all(folder);
}

TEST_F(CliTest, HelpListsTheCommands) {
    const test::CommandResult result = Tool("--help");
    EXPECT_EQ(result.Status, 0);
    for (const char* command :
         {"info TAPE", "encode [--speed half|normal|max] [--from NAME|N] TAPE WAV", "decode WAV TAPE"}) {
        EXPECT_NE(result.Out.find(command), std::string::npos) << command;
    }
}

TEST_F(CliTest, VersionPrintsTheNameAndTheProjectVersion) {
    const test::CommandResult result = Tool("--version");
    EXPECT_EQ(result.Status, 0);
    // ZOKA_VERSION is a string literal, joined to its neighbours at compile time; the whole output
    // is compared, so no further line may follow.
    EXPECT_EQ(result.Out, "zoka-tape " ZOKA_VERSION "\n");
    EXPECT_EQ(Err(), "");
}

struct CommandHelp {
    const char* command;
    const char* usage;  // its line in the general help
};

void PrintTo(const CommandHelp& c, std::ostream* out) { *out << c.command; }

class CliCommandHelpTest : public CliTest, public ::testing::WithParamInterface<CommandHelp> {};

// "help COMMAND", "COMMAND --help" and "COMMAND -h" all print the command's
// usage on standard output, and the usage is the one the general help lists.
TEST_P(CliCommandHelpTest, EveryFormGivesTheUsageOfTheListedCommand) {
    const std::string listed = Tool("--help").Out;
    // The two leading spaces and the newline tie the match to a whole help line, so a longer usage
    // that merely begins with "info TAPE" would not satisfy it.
    EXPECT_NE(listed.find(std::string("  ") + GetParam().usage + "\n"), std::string::npos) << listed;
    const std::string command = GetParam().command;
    for (const std::string& arguments : {"help " + command, command + " --help", command + " -h"}) {
        const test::CommandResult result = Tool(arguments);
        EXPECT_EQ(result.Status, 0) << arguments;
        // Text may follow the usage line, but nothing may come before it.
        EXPECT_EQ(result.Out.rfind(std::string("Usage: zoka-tape ") + GetParam().usage + "\n", 0), 0u)
            << arguments << ": " << result.Out;
        EXPECT_EQ(Err(), "") << arguments;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Commands, CliCommandHelpTest,
    ::testing::Values(CommandHelp{"info", "info TAPE"},
                      CommandHelp{"encode", "encode [--speed half|normal|max] [--from NAME|N] TAPE WAV"},
                      CommandHelp{"decode", "decode WAV TAPE"},
                      CommandHelp{"extract", "extract TAPE [DIR]"},
                      CommandHelp{"build", "build TAPE FILE..."},
                      CommandHelp{"verify", "verify TAPE"},
                      CommandHelp{"recover", "recover [--plot FILE.svg] WAV... TAPE"}),
    [](const auto& info) { return std::string(info.param.command); });
// clang-format on

struct RefusedTempCase {
    const char* command;
    const char* arguments;  // inside the working folder; in/ holds the inputs
    const char* line;       // the failure the report ends with
};

void PrintTo(const RefusedTempCase& c, std::ostream* out) { *out << c.command; }

// These tests need a working folder and an environment of their own, so the body calls test::Run
// with a complete shell command instead of Tool.
class RefusedTempFolderTest : public test::ToolTest, public ::testing::WithParamInterface<RefusedTempCase> {};

// When the private temporary folder is refused (here: XDG_RUNTIME_DIR/zoka is
// a link), a command must fail on its temporary file, never write it into
// the folder it runs in instead.
TEST_P(RefusedTempFolderTest, WritesNothingIntoTheWorkingFolderAndFails) {
    namespace fs = std::filesystem;
    const RefusedTempCase& c = GetParam();
    fs::create_directories(tree / "runtime");
    fs::create_directories(tree / "elsewhere");
    // The link leads to an existing folder, so a program that followed it would work and leave its
    // files in elsewhere, where the check at the end finds them.
    fs::create_directory_symlink(tree / "elsewhere", tree / "runtime" / "zoka");
    fs::create_directories(tree / "work");
    fs::create_directories(tree / "in");
    // A real recording and a real input file let the commands get as far as creating their
    // temporary tape.
    test::SignalBuilder signal;
    signal.Block(Bytes{1, 2, 3});
    test::WriteFile(tree / "in" / "rec.wav", test::WaveFile(signal.Samples()));
    test::WriteFile(tree / "in" / "t.tap", test::TapeOfBlocks({{1, 2, 3}}));
    test::WriteFile(tree / "in" / "a", {5});

    // The cd makes work the current folder, so a fallback to the current folder would show up
    // there. The variable is set for this one command only. Standard error goes to a file outside
    // work, which has to stay empty.
    const test::CommandResult result = test::Run("cd " + Quote((tree / "work").string()) +
                                                     " && XDG_RUNTIME_DIR=" + Quote((tree / "runtime").string()) + " " +
                                                     Quote(ZOKA_TAPE_BINARY) + " " + c.command + " " + c.arguments,
                                                 (tree / "stderr.txt").string());
    EXPECT_NE(result.Status, 0) << result.Out << Err();
    const Lines lines = result.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << result.Out;
    // out.tap is a relative path, so this also shows that no output was left.
    EXPECT_TRUE(fs::is_empty(tree / "work"));
    EXPECT_TRUE(fs::is_empty(tree / "elsewhere"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedTempFolderTest,
    ::testing::Values(RefusedTempCase{"decode", "../in/rec.wav out.tap", "Can't create TAPE: no private temporary folder"},
                      RefusedTempCase{"recover", "../in/rec.wav out.tap", "Can't create TAPE: no private temporary folder"},
                      RefusedTempCase{"build", "out.tap ../in/a", "Can't create TAPE: no private temporary folder"}),
    [](const auto& info) { return std::string(info.param.command); });
// clang-format on

// encode writes its WAV beside the target and renames it there, so it needs
// no temporary folder: with the private one refused it still works, and the
// working folder gets the WAV and nothing else.
TEST_F(CliTest, EncodeNeedsNoTemporaryFolder) {
    namespace fs = std::filesystem;
    fs::create_directories(tree / "runtime");
    fs::create_directories(tree / "elsewhere");
    fs::create_directory_symlink(tree / "elsewhere", tree / "runtime" / "zoka");
    fs::create_directories(tree / "work");
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({{1, 2, 3}}));
    const test::CommandResult result = test::Run("cd " + Quote((tree / "work").string()) +
                                                 " && XDG_RUNTIME_DIR=" + Quote((tree / "runtime").string()) + " " +
                                                 Quote(ZOKA_TAPE_BINARY) + " encode ../t.tap out.wav");
    EXPECT_EQ(result.Status, 0) << result.Out;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(tree / "work")) {
        names.push_back(entry.path().filename().string());
    }
    // Comparing the whole list catches a temporary WAV left beside the target as well as a missing
    // result. With a single name the order of the listing does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
    EXPECT_TRUE(fs::is_empty(tree / "elsewhere"));
}

}  // namespace
}  // namespace zoka

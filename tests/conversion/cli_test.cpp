// zoka-tape extract, build, verify and info's block kinds, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "block_fixture.h"
#include "support/run_command.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Quote;
using Lines = std::vector<std::string>;

using ConversionCliTest = test::ToolTest;

// The last count lines, or all of them when there are fewer; without the min the iterator would go
// before the beginning. For runs whose first lines a test doesn't care about.
Lines Tail(const Lines& lines, std::size_t count) {
    return Lines(lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end());
}

// The tape built by the first command feeds all the later ones, which is why its existence is
// asserted and not merely expected.
TEST_F(ConversionCliTest, BuildVerifyInfoAndExtractRoundTrip) {
    fs::create_directory(tree / "src");
    // 5000 bytes split into blocks of 4096 and 904 bytes, the second with 3 full chunks and one of
    // 136.
    const Bytes a = test::RandomBytes(5000, 1);
    test::WriteFile(tree / "src" / "a.bin", a);
    test::WriteFile(tree / "src" / "b", {});

    test::CommandResult result = Tool("build out.tap src/a.bin src/b");
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Lines(), (Lines{"Adding files:", "(File type: ANY)", "..a.bin", "..b", "File: out.tap saved",
                                     "Process complete"}));
    ASSERT_TRUE(fs::exists(tree / "out.tap"));  // beside the start folder, not beside the files

    result = Tool("verify out.tap");
    EXPECT_EQ(result.Status, 0);
    // Blocks: a.bin has a header and two data blocks, b only a header. Chunks: 1 + 16 + 4 + 1 =
    // 22.
    EXPECT_EQ(Tail(result.Lines(), 2),
              (Lines{"..Verifying blocks:", "..Checked 4 blocks, 22 chunks: 0 problems found"}));

    // Offsets count from the end of the tape header, and each is the sum of the lengths before it:
    // 13, 13 + 4147 = 4160, 4160 + 919 = 5079. The 919 are 3 + 904 data bytes + 4 * 3 for the
    // chunks' length and CRC bytes.
    result = Tool("info out.tap");
    EXPECT_EQ(result.Status, 0);
    // The blocks, then each file built: its blocks and the bytes of the file it came from.
    EXPECT_EQ(
        Tail(result.Lines(), 8),
        (Lines{"Block 1: offset 0, length 13, header block \"a.bin\"",
               "Block 2: offset 13, length 4147, data block, 16 chunks",
               "Block 3: offset 4160, length 919, data block, 4 chunks",
               "Block 4: offset 5079, length 9, header block \"b\"", "File 1: \"a.bin\", blocks 1 to 3, 5000 bytes",
               "    starts 0:00 half, 0:00 normal, 0:00 max; lasts 0:50 half, 0:28 normal, 0:23 max",
               "File 2: \"b\", block 4, 0 bytes",
               "    starts 0:49 half, 0:27 normal, 0:22 max; lasts 0:07 half, 0:05 normal, 0:04 max"}));

    result = Tool("extract out.tap");
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(Tail(result.Lines(), 7), (Lines{"..Creating directory:", "....out", "..Extracting files:", "....a.bin",
                                              "....b", "..File(s) extracted", "Process complete"}));
    EXPECT_EQ(test::ReadFile(tree / "out" / "a.bin"), a);
    // An empty file has no data block, yet it must still be created.
    EXPECT_TRUE(fs::is_regular_file(tree / "out" / "b"));
    EXPECT_EQ(Err(), "");

    // Neither given nor given/folder exists yet, so extraction must create both levels.
    result = Tool("extract out.tap given/folder");
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(test::ReadFile(tree / "given" / "folder" / "a.bin"), a);
}

TEST_F(ConversionCliTest, TapeWithAShortNameIsExtractedIntoItsNameWithFilesAfterIt) {
    // The tape has no extension to drop, so a folder named abcd would collide with the tape
    // itself; out.tap above goes into out.
    test::WriteFile(tree / "abcd", test::TapeOfBlocks({test::HeaderBlock("x"), test::DataBlock({1, 2})}));
    EXPECT_EQ(Tool("extract abcd").Status, 0);
    EXPECT_EQ(test::ReadFile(tree / "abcd_files" / "x"), (Bytes{1, 2}));
}

TEST_F(ConversionCliTest, MessageBoxesOfADamagedTapeGoToStandardErrorAndExtractionGoesOn) {
    Bytes data = test::DataBlock({1, 2, 3});
    // Byte 1 of a data block is 0x6A; changing it alone gives the block ID error, while the chunk
    // and its CRC stay right, so ok still gets its 3 bytes.
    data[1] = 0x6B;
    // The slash makes a/b unusable as a file name, so one file fails and the other is written
    // after it.
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({test::HeaderBlock("a/b"), test::HeaderBlock("ok"), data}));
    const test::CommandResult result = Tool("extract t.tap");
    EXPECT_EQ(result.Status, 1);  // a/b was not written
    EXPECT_EQ(Err(), "Error: Cannot create image file: a/b: not a usable file name\nError: Block ID error\n");
    EXPECT_EQ(Tail(result.Lines(), 2), (Lines{"..1 of 2 file(s) extracted", "Process TERMINATED"}));
    EXPECT_EQ(test::ReadFile(tree / "t" / "ok"), (Bytes{1, 2, 3}));
}

// Extraction never leaves a half-written file, never writes through a link
// in the folder and never drops a file of the tape, and a file it could not
// write ends the run TERMINATED with status 1. "outside" lies beside the
// folder t/ and must never change.
struct SafeExtractionCase {
    const char* Name;
    Bytes Tape;
    // Null when the folder starts out empty.
    void (*Prepare)(const fs::path& folder);  // what t/ holds before the run
    const char* ShellSetup;                   // run before zoka-tape in its shell
    int Status;
    const char* LastLine;
    // Looked for anywhere in the output, but as a whole line; LastLine must be the end of it.
    const char* Line;  // a line the run prints
    // Every entry of t/ afterwards: NAME/ for a folder, NAME@ for a link.
    std::map<std::string, Bytes> Entries;
};

void PrintTo(const SafeExtractionCase& c, std::ostream* out) { *out << c.Name; }

class SafeExtractionTest : public test::ToolTest, public ::testing::WithParamInterface<SafeExtractionCase> {};

// Does not go into subfolders. A folder or link counts by its marked name alone, so replacing one
// with a file of the same name shows in the comparison.
std::map<std::string, Bytes> EntriesOf(const fs::path& folder) {
    std::map<std::string, Bytes> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Must come first: is_directory and reading follow a link, so a link left in place would
        // pass for the file or folder it points to.
        if (entry.is_symlink()) {
            entries[name + "@"] = {};
        } else if (entry.is_directory()) {
            entries[name + "/"] = {};
        } else {
            entries[name] = test::ReadFile(entry.path());
        }
    }
    return entries;
}

// The link in linkInTheFolder points at the file with this text, so writing through the link would
// change it.
const Bytes kOutside = test::AsBytes("a file outside the folder");
const Bytes kOld = test::AsBytes("the old big");
// Over the 4 KiB that `ulimit -f 8` lets a file grow to.
const Bytes kBig = test::RandomBytes(6000, 11);

TEST_P(SafeExtractionTest, LeavesWholeFilesOrTheOldOnesAndSaysWhatFailed) {
    const SafeExtractionCase& c = GetParam();
    test::WriteFile(tree / "outside", kOutside);
    fs::create_directory(tree / "t");
    if (c.Prepare != nullptr) c.Prepare(tree / "t");
    test::WriteFile(tree / "t.tap", c.Tape);

    const test::CommandResult result = Tool("extract t.tap", c.ShellSetup);
    EXPECT_EQ(result.Status, c.Status);
    const Lines lines = result.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.LastLine);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.Line), lines.end()) << result.Out;
    EXPECT_EQ(EntriesOf(tree / "t"), c.Entries);
    EXPECT_EQ(test::ReadFile(tree / "outside"), kOutside);
}

// The blocks of the files, one after another, as a tape file.
Bytes TapeOf(const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<Bytes> blocks;
    for (const auto& [name, data] : files) {
        blocks.push_back(test::HeaderBlock(name));
        // Splits at 4096 bytes, the most one data block holds: kBig becomes blocks of 4096 and
        // 1904 bytes, and an empty file gets a header block only.
        for (std::size_t start = 0; start < data.size(); start += 4096) {
            blocks.push_back(test::DataBlock(
                Bytes(data.begin() + static_cast<std::ptrdiff_t>(start),
                      data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), start + 4096)))));
        }
    }
    return test::TapeOfBlocks(blocks);
}

// Leaves an earlier big in the folder; the failed write must not replace it or shorten it.
void OldBig(const fs::path& folder) { test::WriteFile(folder / "big", kOld); }
// A relative link target is resolved from the folder that holds the link, so t/a points to outside
// beside t.
void LinkOut(const fs::path& folder) { fs::create_symlink("../outside", folder / "a"); }
// With a folder called a in place, the file a can't be written; b after it still has to be.
void FolderInTheWay(const fs::path& folder) { fs::create_directory(folder / "a"); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, SafeExtractionTest,
    ::testing::Values(
        // Writes past the limit fail with EFBIG (SIGXFSZ ignored, so the
        // program lives to say so).
        SafeExtractionCase{"writeFailsPartway", TapeOf({{"big", kBig}, {"small", {1, 2}}}), OldBig,
                           "trap '' XFSZ; ulimit -f 8;", 1, "Process TERMINATED",
                           "....Can't write image file: big: File too large",
                           {{"big", kOld}, {"small", {1, 2}}}},
        SafeExtractionCase{"linkInTheFolder", TapeOf({{"a", {5, 6, 7}}}), LinkOut, "", 0, "Process complete",
                           "..File(s) extracted", {{"a", {5, 6, 7}}}},
        SafeExtractionCase{"folderOfTheFilesName", TapeOf({{"a", {5, 6, 7}}, {"b", {8}}}), FolderInTheWay, "", 1,
                           "Process TERMINATED", "..1 of 2 file(s) extracted", {{"a/", {}}, {"b", {8}}}},
        SafeExtractionCase{"twoFilesOfOneName", TapeOf({{"a", {1}}, {"a", {2}}}), nullptr, "", 0,
                           "Process complete", "....a~2: a second file named a on this tape",
                           {{"a", {1}}, {"a~2", {2}}}},
        SafeExtractionCase{"unusableName", TapeOf({{"..", {1}}, {"ok", {2}}}), nullptr, "", 1,
                           "Process TERMINATED", "..1 of 2 file(s) extracted", {{"ok", {2}}}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST_F(ConversionCliTest, VerifyEndsWithStatusOneWhenItFindsAProblem) {
    // Bytes 0 to 3 are the block start and the chunk length, so byte 6 is the third data byte.
    // Flipping one bit there leaves the structure whole and breaks only the CRC of chunk 1.
    Bytes data = test::DataBlock(test::RandomBytes(10, 2));
    data[6] ^= 0x20;
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({test::HeaderBlock("a"), data}));
    const test::CommandResult result = Tool("verify t.tap");
    EXPECT_EQ(result.Status, 1);
    const Lines lines = result.Lines();
    ASSERT_GE(lines.size(), 2u);
    // Only the start of the line is compared, since the CRC values after it depend on the data.
    // rfind with position 0 matches only at the beginning.
    EXPECT_EQ(lines[lines.size() - 2].rfind("....Block 2, chunk 1: CRC stored 0x", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "..Checked 2 blocks, 2 chunks: 1 problem found");
}

TEST_F(ConversionCliTest, UnreadableTapeEndsTerminatedWithStatusOne) {
    // The file is named as the command names it: extract makes it absolute.
    for (const auto& [command, shown] :
         {std::pair{"verify", std::string("missing.tap")}, std::pair{"extract", (tree / "missing.tap").string()}}) {
        const test::CommandResult result = Tool(std::string(command) + " missing.tap");
        EXPECT_EQ(result.Status, 1) << command;
        EXPECT_EQ(Tail(result.Lines(), 2),
                  (Lines{"Can't read TAPE: " + shown + ": No such file or directory", "Process TERMINATED"}))
            << command;
    }
    // extract must fail before it creates the folder it would have used.
    EXPECT_FALSE(fs::exists(tree / "missing"));
}

TEST_F(ConversionCliTest, BuildThatIsRefusedWritesNoTape) {
    // One byte over 30 full data blocks: 31 data blocks and the header block make 32.
    test::WriteFile(tree / "big", Bytes(30 * 4096 + 1, 0));
    const test::CommandResult result = Tool("build out.tap big");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(Tail(result.Lines(), 2),
              (Lines{"..Too many blocks: 32 (a tape file holds at most 31)", "Process TERMINATED"}));
    EXPECT_FALSE(fs::exists(tree / "out.tap"));
    EXPECT_EQ(Err(), "");
}

TEST_F(ConversionCliTest, BuildThatCannotSaveKeepsTheTemporaryTapeAndSaysWhere) {
    test::WriteFile(tree / "a", {5});
    // The tape itself builds; only the last step, copying it into a folder that doesn't exist,
    // fails.
    const test::CommandResult result = Tool("build no-such-folder/out.tap a");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(Tail(result.Lines(), 2), (Lines{"File not saved: " + (tree / "no-such-folder" / "out.tap").string() +
                                                  ": No such file or directory",
                                              "Process TERMINATED"}));
    const std::string err = Err();
    const std::string prefix = "Temporary files kept in ";
    ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
    // The - 1 drops the newline that ends the message; with it the path would name nothing.
    const fs::path kept = err.substr(prefix.size(), err.size() - prefix.size() - 1);
    EXPECT_EQ(test::ReadFile(kept / "~zokamp.tap"),
              test::TapeOfBlocks({test::HeaderBlock("a"), test::DataBlock({5})}, "Tape File created by ZOKA 2.1   "));
    // The program keeps this folder after a failed save, so the test has to remove it.
    fs::remove_all(kept);
}

// Too few and too many arguments alike: status 2 sets wrong usage apart from the 1 of a run that
// failed.
TEST_F(ConversionCliTest, WrongArgumentsAreUsageErrors) {
    for (const char* arguments : {"extract", "extract a b c", "build out.tap", "build", "verify", "verify a b"}) {
        const test::CommandResult result = Tool(arguments);
        EXPECT_EQ(result.Status, 2) << arguments;
        EXPECT_EQ(Err().rfind("Usage: zoka-tape ", 0), 0u) << arguments;
    }
}

// Files that are no tapes get a plain answer, not a list of faults, and
// never a status that reads as success; info still shows them as the deck
// plays them.
struct NonTapeCase {
    const char* Name;
    const char* Command;  // {} stands for the file
    Bytes File;
    std::string FileName;
    int Status;
    std::string LastLine;     // of standard output, empty for none
    std::string ErrorLine;    // a line of standard error, empty for none
    // Checked in every row, so commands that take no folder must not create in either.
    bool FolderMade = false;  // extraction's folder "in" exists afterwards
};

class NonTapeAnswerTest : public test::ToolTest, public ::testing::WithParamInterface<NonTapeCase> {};

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_P(NonTapeAnswerTest, SaysWhatTheFileIs) {
    const NonTapeCase& row = GetParam();
    test::WriteFile(tree / row.FileName, row.File);
    std::string command = row.Command;
    // Every Command must contain {}: without it find gives npos and replace throws
    // std::out_of_range.
    command.replace(command.find("{}"), 2, row.FileName);
    const test::CommandResult result = Tool(command);
    EXPECT_EQ(result.Status, row.Status);
    const Lines lines = result.Lines();
    // An empty LastLine is itself a check: nothing may reach standard output.
    if (row.LastLine.empty()) {
        EXPECT_TRUE(lines.empty()) << result.Out;
    } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.LastLine);
        // Said once, with no block-by-block faults before it.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.LastLine), 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("....Block", 0) == 0; }),
                  0);
    }
    if (!row.ErrorLine.empty()) {
        // The newline pins the end of the line but not its beginning, so a row may give only the
        // last part of it.
        EXPECT_NE(Err().find(row.ErrorLine + "\n"), std::string::npos) << Err();
    }
    EXPECT_EQ(fs::exists(tree / "in"), row.FolderMade);
}

// A header with the signature and no blocks, which counts as a valid empty tape: verify and
// extract both end with status 0.
Bytes SignatureOnly() { return test::TapeOfBlocks({}); }

// 400 zero bytes are 100 frames of two 16-bit samples; decode wants 8-bit mono and points to
// recover.
Bytes SixteenBitStereo() { return test::WaveFile(Bytes(400, 0), 2, 44100, 16); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, NonTapeAnswerTest,
    ::testing::Values(
        NonTapeCase{"verifyEmpty", "verify {}", {}, "e.tap", 1, "..Empty file", ""},
        NonTapeCase{"verifyText", "verify {}", TextBytes("Not a tape at all, just some words.\n"), "t.tap", 1,
                    "..Not a tape file: no signature", ""},
        NonTapeCase{"verifyNoSignatureLongerThanAHeader", "verify {}", test::RandomBytes(2000, 7), "r.tap", 1,
                    "..Not a tape file: no signature", ""},
        NonTapeCase{"verifySignatureWithoutBlocks", "verify {}", SignatureOnly(), "s.tap", 0,
                    "..Checked 0 blocks, 0 chunks: 0 problems found", ""},
        NonTapeCase{"extractEmpty", "extract {} in", {}, "e.tap", 1, "Process TERMINATED", "", false},
        NonTapeCase{"extractSignatureWithoutBlocks", "extract {} in", SignatureOnly(), "s.tap", 0,
                    "Process complete", "", true},
        NonTapeCase{"infoEmpty", "info {}", {}, "e.tap", 0, "..File type: UNKNOWN", ""},
        NonTapeCase{"decodeSixteenBitStereo", "decode {} out.tap", SixteenBitStereo(), "w.wav", 1, "",
                    "Use zoka-tape recover for other formats"},
        NonTapeCase{"decodeText", "decode {} out.tap", TextBytes("hello"), "w.wav", 1, "",
                    "zoka-tape: w.wav: expected 8-bit mono PCM at 44100 samples per second, found not a RIFF WAVE file"}),
    [](const ::testing::TestParamInfo<NonTapeCase>& info) { return std::string(info.param.Name); });
// clang-format on

TEST_F(ConversionCliTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    const test::CommandResult result = Tool("decode nope.wav out.tap");
    EXPECT_EQ(result.Status, 1);
    // The message names the file as typed, and no out.tap may be created for input that never
    // opened.
    EXPECT_EQ(Err(), "zoka-tape: Can't open nope.wav: No such file or directory\n");
    EXPECT_FALSE(fs::exists(tree / "out.tap"));
}

TEST_F(ConversionCliTest, ExtractionOfAnEmptyFileSaysSoBeforeMakingAFolder) {
    test::WriteFile(tree / "empty.tap", {});
    const test::CommandResult result = Tool("extract empty.tap");
    EXPECT_EQ(result.Status, 1);
    // The whole output is compared, so nothing may come between the file type and the answer, and
    // no line about creating a directory either.
    EXPECT_EQ(result.Lines(),
              (Lines{"Processing file:", "EMPTY.TAP", "..File type: UNKNOWN", "..Empty file", "Process TERMINATED"}));
    // Both kinds of name seen above for a folder that extraction picks itself: the tape's name
    // without its extension, or with _files after it.
    EXPECT_FALSE(fs::exists(tree / "empty"));
    EXPECT_FALSE(fs::exists(tree / "empty.tap_files"));
}

}  // namespace
}  // namespace zoka

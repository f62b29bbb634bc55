/*
 * Tests BuildTape against real files in a temporary tree. The fixture's Build passes the chosen
 * files, the temporary folder and a scripted save name to BuildTape and keeps the Outcome; a test
 * then compares the reported lines, the saved tape and what is left of the temporary one. Expected
 * tapes come from the block fixture, with one tape spelled out byte by byte. The parameterised
 * suites cover block layouts, round trips through verification and extraction, and refusals that
 * must leave no tape behind.
 */
#include "operations/building.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "block_fixture.h"
#include "format/native_file.h"
#include "operations/extraction.h"
#include "operations/verification.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using Lines = std::vector<std::string>;

// One instance serves one test. Files to add go under files/, the temporary tape under temp/, and
// saved tapes beside both, so a test can list each place by itself.
class BuildingTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
    // Initialised from tree, so it must stay declared after it. A test may point it elsewhere
    // before calling Build.
    fs::path tempFolder = tree / "temp";
    test::ScriptedSaveName save;
    Outcome outcome;

    void SetUp() override {
        fs::create_directories(tree / "temp");
        fs::create_directories(tree / "files");
    }

    fs::path AddFile(const std::string& name, const Bytes& bytes) {
        const fs::path path = tree / "files" / PathFromUtf8(name);
        test::WriteFile(path, bytes);
        return path;
    }

    // Builds a tape of `files`, saved as `saveAs` (declined when empty).
    void Build(const std::vector<fs::path>& files, const fs::path& saveAs) {
        save.Answer = saveAs;
        outcome = BuildTape({files, tempFolder, save.Chooser()}, reporter);
    }

    // Must match the name BuildTape gives its temporary tape, or the checks that it is gone would
    // pass for nothing.
    fs::path TempTape() const { return tempFolder / "~zokamp.tap"; }
};

TEST_F(BuildingTest, AFileNamedAbcOf300BytesGivesTheDocumentedTape) {
    const Bytes data = test::RandomBytes(300, 1);
    Build({AddFile("abc", data)}, tree / "out.tap");

    EXPECT_EQ(reporter.Lines,
              (Lines{"Adding files:", "(File type: ANY)", "..abc", "File: out.tap saved", "Process complete"}));
    const Bytes tape = test::ReadFile(tree / "out.tap");
    ASSERT_EQ(tape.size(), 512u + 320u);

    // Table entry n sits at byte 4n and holds where block n ends, counted from byte 512: 11 for
    // the header block, then 11 + 309 = 320 for the data block. Entry 0 stays zero, and so does
    // the rest of the table.
    Bytes header(512, 0);
    header[4] = 11;
    header[8] = 320 & 0xFF;
    header[9] = 320 >> 8;
    const std::string signature = "ENTERPRISE 128K TAPE FILE       ";
    const std::string description = "Tape File created by ZOKA 2.1   ";
    std::copy(signature.begin(), signature.end(), header.begin() + 128);
    std::copy(description.begin(), description.end(), header.begin() + 160);
    EXPECT_EQ(Bytes(tape.begin(), tape.begin() + 512), header);

    // 0xFF stands where a data block has its chunk count. The chunk has 5 bytes (0xFF, name length
    // 3, then abc), followed by its CRC, low byte first; as literals these do not depend on
    // ReferenceCrc.
    const Bytes headerBlock{0x00, 0x6A, 0xFF, 0x05, 0xFF, 0x03, 0x61, 0x62, 0x63, 0x11, 0x7E};
    EXPECT_EQ(Bytes(tape.begin() + 512, tape.begin() + 523), headerBlock);

    // Two chunks; length byte 0 means 256.
    Bytes dataBlock{0x00, 0x6A, 0x02, 0x00};
    dataBlock.insert(dataBlock.end(), data.begin(), data.begin() + 256);
    const std::uint16_t first = test::ReferenceCrc(std::span(data).first(256));
    dataBlock.push_back(first & 0xFF);
    dataBlock.push_back(first >> 8);
    dataBlock.push_back(0x2C);
    dataBlock.insert(dataBlock.end(), data.begin() + 256, data.end());
    const std::uint16_t second = test::ReferenceCrc(std::span(data).subspan(256));
    dataBlock.push_back(second & 0xFF);
    dataBlock.push_back(second >> 8);
    // 3 bytes of block start, 1 + 256 + 2 for the first chunk and 1 + 44 + 2 for the second.
    ASSERT_EQ(dataBlock.size(), 309u);
    EXPECT_EQ(Bytes(tape.begin() + 523, tape.end()), dataBlock);

    EXPECT_FALSE(fs::exists(TempTape()));
    EXPECT_EQ(save.Asked, 1);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.Produced, tree / "out.tap");
    EXPECT_TRUE(outcome.TempFile.empty());
}

// blockLengths is worked out by hand: a header block for a two-character name takes 3 + 1 + 4 + 2
// = 10 bytes, and a data block 3 bytes plus 3 for each chunk plus its data, so 4096 bytes give 3 +
// 16 * 259 = 4147.
struct LayoutCase {
    const char* name;
    std::vector<std::size_t> sizes;         // one file each, named f0, f1, ...
    std::vector<std::size_t> blockLengths;  // the blocks the tape must hold
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class BuildingLayoutTest : public BuildingTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BuildingLayoutTest, WritesEachFileAsHeaderAndDataBlocksInDialogOrder) {
    const LayoutCase& c = GetParam();
    std::vector<fs::path> files;
    std::vector<Bytes> expectedBlocks;
    Lines expectedLines{"Adding files:", "(File type: ANY)"};
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i);
        const Bytes data = test::RandomBytes(c.sizes[i], static_cast<std::uint32_t>(i + 10));
        files.push_back(AddFile(name, data));
        expectedLines.push_back(".." + name);
        expectedBlocks.push_back(test::HeaderBlock(name));
        // An empty file never enters the loop and has a header block only; 4097 bytes give blocks
        // of 4096 and 1.
        for (std::size_t start = 0; start < data.size(); start += 4096) {
            const std::size_t end = std::min(data.size(), start + 4096);
            expectedBlocks.push_back(test::DataBlock(Bytes(data.begin() + start, data.begin() + end)));
        }
    }
    expectedLines.insert(expectedLines.end(), {"File: out.tap saved", "Process complete"});

    std::vector<std::size_t> lengths;
    for (const Bytes& block : expectedBlocks) lengths.push_back(block.size());
    // Checks the helpers against the hand-counted lengths first, so an error in them isn't taken
    // for one in BuildTape.
    ASSERT_EQ(lengths, c.blockLengths) << "the fixture itself";

    Build(files, tree / "out.tap");
    EXPECT_EQ(reporter.Lines, expectedLines);
    EXPECT_EQ(test::ReadFile(tree / "out.tap"), test::TapeOfBlocks(expectedBlocks, "Tape File created by ZOKA 2.1   "));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, BuildingLayoutTest,
    ::testing::Values(LayoutCase{"empty", {0}, {10}}, LayoutCase{"oneByte", {1}, {10, 7}},
                      LayoutCase{"oneFullChunk", {256}, {10, 262}}, LayoutCase{"chunkAndOne", {257}, {10, 266}},
                      LayoutCase{"fullBlock", {4096}, {10, 4147}}, LayoutCase{"blockAndOne", {4097}, {10, 4147, 7}},
                      LayoutCase{"twoFullBlocks", {8192}, {10, 4147, 4147}},
                      LayoutCase{"severalFiles", {3, 0, 300}, {10, 9, 10, 10, 309}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct RoundTripCase {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> files;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTripTest : public BuildingTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Maps each name directly in folder to its bytes, so comparing two maps catches a missing, extra,
// renamed or altered file at once.
std::map<std::string, Bytes> FilesIn(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[Utf8FromPath(entry.path().filename())] = test::ReadFile(entry.path());
    }
    return files;
}

TEST_P(RoundTripTest, ExtractionGivesBackEveryFileUnderItsNameAndVerifyPasses) {
    std::map<std::string, Bytes> originals;
    std::vector<fs::path> files;
    std::uint32_t seed = 100;
    for (const auto& [name, size] : GetParam().files) {
        originals[name] = test::RandomBytes(size, seed++);
        files.push_back(AddFile(name, originals[name]));
    }
    const fs::path tape = tree / "round.tap";
    Build(files, tape);
    ASSERT_EQ(reporter.Lines.back(), "Process complete");

    const std::optional<VerifySummary> summary = VerifyTapeFile(tape, reporter);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->Problems, 0) << reporter.Lines[reporter.Lines.size() - 1];

    // Without a given folder, round.tap is extracted into round beside it.
    ASSERT_TRUE(ExtractTape({tape, std::nullopt}, reporter).Complete());
    ASSERT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_TRUE(reporter.Messages.empty());
    EXPECT_EQ(FilesIn(tree / "round"), originals);
}

// Each file costs one header block plus its data blocks: 31 empty files fill 31 blocks, 15 files
// of 4096 bytes take 30, and 32 empty ones are one too many.
std::vector<std::pair<std::string, std::size_t>> ManyFiles(std::size_t count, std::size_t size) {
    std::vector<std::pair<std::string, std::size_t>> files;
    for (std::size_t i = 0; i < count; ++i) files.emplace_back("file" + std::to_string(i), size);
    return files;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sets, RoundTripTest,
    ::testing::Values(RoundTripCase{"emptyFile", {{"zero", 0}}}, RoundTripCase{"oneByte", {{"one.bin", 1}}},
                      RoundTripCase{"edgeSizes",
                                    {{"a", 0}, {"b", 1}, {"c", 256}, {"d", 4096}, {"e", 4097}, {"f", 8192}}},
                      // 31 blocks, the most a tape holds.
                      RoundTripCase{"largestFile", {{"big", 30 * 4096}}},
                      RoundTripCase{"mostFiles", ManyFiles(31, 0)},
                      RoundTripCase{"filesAndBlocks", ManyFiles(15, 4096)},
                      RoundTripCase{"longestName", {{std::string(253, 'n'), 10}}},
                      RoundTripCase{"accentedName", {{"\xc3\x81rv\xc3\xadzt\xc5\xb1r\xc5\x91.prg", 700}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> files;
    std::string missing;  // a chosen file that does not exist
    std::string folder;   // a chosen folder
    std::string cause;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class BuildingRefusalTest : public BuildingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BuildingRefusalTest, StopsBeforeWritingAnything) {
    const RefusalCase& c = GetParam();
    std::vector<fs::path> files;
    for (const auto& [name, size] : c.files) files.push_back(AddFile(name, Bytes(size, 0x55)));
    if (!c.missing.empty()) files.push_back(tree / "files" / c.missing);
    if (!c.folder.empty()) {
        fs::create_directory(tree / "files" / c.folder);
        files.push_back(tree / "files" / c.folder);
    }
    Build(files, tree / "out.tap");
    // No "..ok" line is expected even where a good file precedes the bad one, so the whole choice
    // has to be checked before a file is reported as added.
    EXPECT_EQ(reporter.Lines, (Lines{"Adding files:", "(File type: ANY)", c.cause, "Process TERMINATED"}));
    EXPECT_EQ(save.Asked, 0);
    EXPECT_FALSE(fs::exists(tree / "out.tap"));
    EXPECT_FALSE(fs::exists(TempTape()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Causes, BuildingRefusalTest,
    ::testing::Values(
        RefusalCase{"fileOfThirtyTwoBlocks", {{"big", 30 * 4096 + 1}}, "", "", "..Too many blocks: 32 (a tape file holds at most 31)"},
        RefusalCase{"thirtyTwoFiles", ManyFiles(32, 0), "", "", "..Too many blocks: 32 (a tape file holds at most 31)"},
        RefusalCase{"nameOf254Bytes", {{"ok", 1}, {std::string(254, 'n'), 1}}, "", "",
                    "..Name longer than 253 bytes: " + std::string(254, 'n')},
        RefusalCase{"missingFile", {{"ok", 1}}, "gone.bin", "", "..Can't read file: gone.bin"},
        RefusalCase{"folder", {{"ok", 1}}, "", "sub", "..Can't read file: sub"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BuildingTest, TemporaryTapeThatCannotBeCreatedStopsTheBuild) {
    // SetUp made only temp and files, so this folder does not exist and the temporary tape can't
    // be created.
    tempFolder = tree / "no such folder";
    Build({AddFile("a", {1, 2, 3})}, tree / "out.tap");
    EXPECT_EQ(reporter.Lines,
              (Lines{"Adding files:", "(File type: ANY)",
                     "Can't create TAPE: " + (tempFolder / "~zokamp.tap").string() + ": No such file or directory",
                     "Process TERMINATED"}));
    EXPECT_EQ(save.Asked, 0);
    EXPECT_FALSE(fs::exists(tree / "out.tap"));
}

TEST_F(BuildingTest, CopyThatFailsKeepsTheTemporaryTapeAndEndsTerminated) {
    fs::create_directory(tree / "a folder");
    const Bytes data = test::RandomBytes(500, 3);
    const Bytes expected =
        test::TapeOfBlocks({test::HeaderBlock("a"), test::DataBlock(data)}, "Tape File created by ZOKA 2.1   ");
    // Two ways for the copy to fail after the temporary tape is complete: the parent folder is
    // missing, or the target is itself a folder.
    for (const auto& [chosen, reason] : {std::pair{tree / "missing" / "out.tap", "No such file or directory"},
                                         std::pair{tree / "a folder", "Is a directory"}}) {
        Build({AddFile("a", data)}, chosen);
        EXPECT_EQ(outcome.End, Ending::Terminated);
        // The reporter serves both rounds, so only the last two lines are compared.
        EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()),
                  (Lines{"File not saved: " + chosen.string() + ": " + reason, "Process TERMINATED"}));
        // Not fs::exists, since the second target is a folder that is there already.
        EXPECT_FALSE(fs::is_regular_file(chosen));
        EXPECT_EQ(test::ReadFile(TempTape()), expected);
    }
    EXPECT_TRUE(fs::is_empty(tree / "a folder"));
    EXPECT_FALSE(fs::exists(tree / "missing"));
}

TEST_F(BuildingTest, DeclinedSaveKeepsTheTemporaryTape) {
    // The empty path makes the scripted save dialog decline; that still counts as a complete run,
    // and the outcome then tells where the tape was kept.
    Build({AddFile("a", {1})}, {});
    EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()), (Lines{"File not saved", "Process complete"}));
    EXPECT_EQ(save.Asked, 1);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.TempFile, TempTape());
    EXPECT_TRUE(fs::exists(TempTape()));
}

TEST_F(BuildingTest, ReplacesAnExistingTapeAndLeavesNothingElseBehind) {
    // Far longer than the new tape of 512 + 10 + 7 = 529 bytes, so old bytes left at the end would
    // show.
    test::WriteFile(tree / "out.tap", Bytes(10000, 0xEE));
    Build({AddFile("a", {7})}, tree / "out.tap");
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_EQ(test::ReadFile(tree / "out.tap"),
              test::TapeOfBlocks({test::HeaderBlock("a"), test::DataBlock({7})}, "Tape File created by ZOKA 2.1   "));
    // directory_iterator gives no fixed order, hence the sort. The list covers the folder of
    // out.tap, where a helper file of the save would be left.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.Root())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"files", "out.tap", "temp"}));
}

}  // namespace
}  // namespace zoka

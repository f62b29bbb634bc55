/*
 * Checks tape extraction from end to end: which folder a tape's files go to, which names are
 * accepted, and what is written and reported for sound, damaged and oddly named tapes. Tapes are
 * put together in memory from header and data blocks, written into a temporary folder and run
 * through ExtractTape, for the larger part by way of the shared fixture. The tests then compare
 * what the run leaves behind: the reporter's lines and messages, the outcome and the files on
 * disk. Damage, unusable names and repeated names are parameter tables, so a further case there is
 * one more row.
 */
#include "operations/extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "block_fixture.h"
#include "format/native_file.h"
#include "support/recording_reporter.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Cut;
using test::DataBlock;
using test::HeaderBlock;
using test::Message;
using test::WithByte;
using Lines = std::vector<std::string>;
using FileMap = std::map<std::string, Bytes>;

// Maps the UTF-8 name of each entry to its contents. The map sorts by name, so a comparison does
// not depend on the order in which the folder is read, and an extra file fails it just as a
// missing one does. Subfolders are not descended into; every entry goes to ReadFile, so the folder
// is expected to hold plain files.
FileMap FilesIn(const fs::path& folder) {
    FileMap files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[Utf8FromPath(entry.path().filename())] = test::ReadFile(entry.path());
    }
    return files;
}

struct DirectoryCase {
    const char* tape;
    const char* directory;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the type. A failure then names the expected folder instead of dumping the
// struct.
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.directory; }

class ExtractionDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

// The last four characters are dropped, counted as characters and not as bytes: the row with á, é,
// € and ű loses 2 + 2 + 3 + 2 = 9 bytes. Where the rest cannot name a folder, _files is added to
// the whole name instead: abcd leaves nothing, and five dots leave a single dot, which would be
// the tape's own folder.
TEST_P(ExtractionDirectoryTest, LiesInsideTheTapesFolderAndIsNeverThatFolder) {
    EXPECT_EQ(ExtractionDirectory(PathFromUtf8(GetParam().tape)), PathFromUtf8(GetParam().directory));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractionDirectoryTest,
    ::testing::Values(DirectoryCase{"/games/ALIEN.TAP", "/games/ALIEN"},
                      DirectoryCase{"/x/ABCDEFG", "/x/ABC"},  // four characters go whatever they are
                      DirectoryCase{"/x/abcd", "/x/abcd_files"}, DirectoryCase{"/x/.tap", "/x/.tap_files"},
                      DirectoryCase{"/x/a", "/x/a_files"},
                      DirectoryCase{"/x/...tap", "/x/...tap_files"},  // ".." would be the parent
                      DirectoryCase{"/x/.....", "/x/....._files"},
                      // Four letters of two or three bytes each.
                      DirectoryCase{"/x/ALIEN\xc3\xa1\xc3\xa9\xe2\x82\xac\xc5\xb1", "/x/ALIEN"},
                      DirectoryCase{"/x/\xc3\x81rv\xc3\xadz.tap", "/x/\xc3\x81rv\xc3\xadz"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });
// clang-format on

TEST(IsUsableImageName, RefusesNamesThatAreNotOneFileName) {
    // These keep the check from growing too strict: a leading dot, two dots inside a name, a space
    // and a letter beyond ASCII are all allowed.
    for (const char* name : {"GAME", "game.prg", ".hidden", "a..b", "x y", "\xc3\xa1"}) {
        EXPECT_TRUE(IsUsableImageName(test::AsBytes(name))) << name;
    }
    // The elements are std::string because one name contains a nul. Its explicit length of 3 keeps
    // the bytes after the nul, where a plain literal would end at the first letter.
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("...."), std::string("a/b"),
          std::string("../up"), std::string("a\\b"), std::string("C:x"), std::string("a\0b", 3), std::string("/")}) {
        EXPECT_FALSE(IsUsableImageName(test::AsBytes(name))) << name;
    }
}

class ExtractionTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
    Outcome outcome;

    // Writes the tape into the temporary folder and extracts it, leaving the results in reporter
    // and outcome for the test to look at. With no directory given, the folder follows from the
    // tape's name, so the default t.tap is extracted to t beside it.
    void Extract(const Bytes& tapeFile, const std::string& name = "t.tap",
                 const std::optional<fs::path>& directory = std::nullopt) {
        test::WriteFile(tree / name, tapeFile);
        outcome = ExtractTape({tree / name, directory}, reporter);
    }

    // The lines between "..Extracting files:" and the count of files
    // extracted after them ("..File(s) extracted", "..1 of 2 file(s) extracted").
    Lines ExtractionLines() const {
        const auto begin = std::find(reporter.Lines.begin(), reporter.Lines.end(), "..Extracting files:");
        // The stand-alone line "(missing)" matches no expected list, so a run that never reached
        // this step fails with a readable difference instead of an iterator past the end.
        if (begin == reporter.Lines.end()) return {"(missing)"};
        // rfind with position 0 tests only the start of the line. File lines begin with four dots
        // and the count line with two, so the first line that lacks four ends the range.
        const auto end = std::find_if(begin + 1, reporter.Lines.end(),
                                      [](const std::string& line) { return line.rfind("....", 0) != 0; });
        if (end == reporter.Lines.end() || !end->ends_with("extracted")) return {"(missing)"};
        return Lines(begin + 1, end);
    }
};

// The header "empty" is followed directly by another header, so it must still give a file, of zero
// bytes. The tape's name is reported in capitals, while the folder made from it keeps its case.
TEST_F(ExtractionTest, ReportsEveryStepAndWritesOneImageFilePerHeaderBlock) {
    const Bytes abc = test::RandomBytes(300, 1);
    const Bytes x = test::RandomBytes(10, 2);
    Extract(test::TapeOfBlocks(
                {HeaderBlock("abc"), DataBlock(abc), HeaderBlock("empty"), HeaderBlock("x"), DataBlock(x)}, "My tape"),
            "Games.tap");
    EXPECT_EQ(reporter.Lines, (Lines{"Processing file:", "GAMES.TAP", "My tape", "..File type: EP TAPE",
                                     "..Creating directory:", "....Games", "..Extracting files:", "....abc",
                                     "....empty", "....x", "..File(s) extracted", "Process complete"}));
    EXPECT_TRUE(reporter.Messages.empty());
    EXPECT_EQ(FilesIn(tree / "Games"), (FileMap{{"abc", abc}, {"empty", {}}, {"x", x}}));
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.Produced, tree / "Games");
}

TEST_F(ExtractionTest, FileOfSeveralDataBlocksIsJoinedInOrder) {
    const Bytes data = test::RandomBytes(9000, 3);
    std::vector<Bytes> blocks{HeaderBlock("big")};
    // 9000 bytes make blocks of 4096, 4096 and 808 bytes. The min keeps the last end iterator from
    // passing the end of data, since 8192 + 4096 is more than 9000.
    for (std::size_t start = 0; start < data.size(); start += 4096) {
        blocks.push_back(DataBlock(Bytes(data.begin() + start, data.begin() + std::min(data.size(), start + 4096))));
    }
    Extract(test::TapeOfBlocks(blocks));
    EXPECT_EQ(FilesIn(tree / "t"), (FileMap{{"big", data}}));
}

// Long enough for the damage below to fall inside the data: four bytes of the block come before
// the first data byte, so a block cut to 209 bytes still yields 205 bytes of data.
const Bytes kData = test::RandomBytes(300, 4);
const Bytes kSmall = {1, 2, 3, 4};

// The rows fill these fields by position, and nearly all leave out lastLine, so a new field
// without a default has to go before it and be added to every row.
struct DamageCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores only.
    const char* name;
    Bytes tapeFile;
    std::vector<Message> messages;
    Lines lines;  // between "..Extracting files:" and the count of files extracted
    FileMap files;
    // Every file of the tape is written, so the run completes.
    const char* lastLine = "Process complete";
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// ExtractionTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DamagedTapeTest : public ExtractionTest, public ::testing::WithParamInterface<DamageCase> {};

// Messages and lines are compared separately, so a row fixes the order within each but not how the
// two interleave. Block numbers in the expected lines start at 1 and count headers and data blocks
// alike: a damaged data block after the first header is block 2.
TEST_P(DamagedTapeTest, ShowsWhatIsWrongAndGoesOn) {
    const DamageCase& c = GetParam();
    Extract(c.tapeFile);
    EXPECT_EQ(reporter.Messages, c.messages);
    EXPECT_EQ(ExtractionLines(), c.lines);
    EXPECT_EQ(reporter.Lines.back(), c.lastLine);
    EXPECT_EQ(FilesIn(tree / "t"), c.files);
    // Nothing is written beside the tape file but its folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.Root())) names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"t", "t.tap"}));
}

// The shortest name whose length plus 2 no longer fits in a byte: 253 + 2 is 255, but 254 + 2 is
// 256 and wraps to 0.
const std::string kName254(254, 'n');

// Builds a header block around chunk contents chosen by the caller, so that the name length inside
// can contradict the size of the chunk. For {0xFF, 2, 'a', 'b', 'c'} the chunk is 5 bytes long and
// 5 - 2 is 3, not 2: the mismatch is a warning, and the stated length still decides, giving the
// name ab.
Bytes HeaderWithChunk(const Bytes& chunkData) {
    // The first two bytes are the block ID, which the wrong-ID rows alter one at a time. The third
    // is the kind byte, 0xFF for a header; in a data block it counts the chunks.
    Bytes block{0x00, 0x6A, 0xFF};
    test::AppendChunk(block, chunkData);
    return block;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tapes, DamagedTapeTest,
    ::testing::Values(
        DamageCase{"wrongBlockId",
                   test::TapeOfBlocks({HeaderBlock("a"), WithByte(DataBlock(kData), 1, 0x6B)}),
                   {{"Block ID error", "Error"}}, {"....a"}, {{"a", kData}}},
        DamageCase{"wrongIdOnHeader",
                   test::TapeOfBlocks({WithByte(HeaderBlock("a"), 0, 0x01), DataBlock(kSmall)}),
                   {{"Block ID error", "Error"}}, {"....a"}, {{"a", kSmall}}},
        // n + 2 = 256 is stored as 0, and 0 - 254 is not 2.
        DamageCase{"nameOf254Bytes", test::TapeOfBlocks({HeaderBlock(kName254), DataBlock(kSmall)}),
                   {{"Block header tag mismatch", "Warning"}}, {"...." + kName254}, {{kName254, kSmall}}},
        DamageCase{"lengthByteDisagreesWithName",
                   test::TapeOfBlocks({HeaderWithChunk({0xFF, 2, 'a', 'b', 'c'}), DataBlock(kSmall)}),
                   {{"Block header tag mismatch", "Warning"}}, {"....ab"}, {{"ab", kSmall}}},
        DamageCase{"dataBeforeTheFirstHeader", test::TapeOfBlocks({DataBlock(kData), HeaderBlock("a")}), {},
                   {"....a"}, {{"a", {}}}},
        DamageCase{"twoHeadersInARow", test::TapeOfBlocks({HeaderBlock("a"), HeaderBlock("b"), DataBlock(kSmall)}),
                   {}, {"....a", "....b"}, {{"a", {}}, {"b", kSmall}}},
        DamageCase{"changedCrc", test::TapeOfBlocks({HeaderBlock("a"), WithByte(DataBlock(kData), 260, 0)}), {},
                   {"....a"}, {{"a", kData}}},
        DamageCase{"nameCutShortByTheTable",
                   test::TapeOfBlocks({Cut(HeaderBlock("abcdef"), 9), DataBlock(kSmall)}), {},
                   {"....abc", "....Block 1 cut short"}, {{"abc", kSmall}}},
        DamageCase{"headerWithoutNameLength",
                   test::TapeOfBlocks({Cut(HeaderBlock("a"), 4), DataBlock(kSmall), HeaderBlock("b")}),
                   {{"Cannot create image file: : not a usable file name", "Error"}},
                   {"....", "....Block 1 cut short", "....b"}, {{"b", {}}}, "Process TERMINATED"},
        DamageCase{"chunkPastTheTapeData", test::TapeOfBlocks({HeaderBlock("a"), Cut(DataBlock(kData), 209)}), {},
                   {"....a", "....Block 2 cut short"}, {{"a", Bytes(kData.begin(), kData.begin() + 205)}}},
        DamageCase{"kindByteCountsMoreChunks",
                   test::TapeOfBlocks({HeaderBlock("a"), WithByte(DataBlock(kData), 2, 16)}), {},
                   {"....a", "....Block 2 cut short"}, {{"a", kData}}},
        DamageCase{"blocksTooShortForAKindByte",
                   test::TapeOfBlocks({Bytes{0x00}, HeaderBlock("a"), Bytes{0x00, 0x6A}}), {{"Block ID error", "Error"}},
                   {"....Block 1 cut short", "....a", "....Block 3 cut short"}, {{"a", {}}}},
        DamageCase{"notATapeFile", test::AsBytes("hello world"), {{"Block ID error", "Error"}},
                   {"....Block 1 cut short"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct UnusableName {
    const char* label;
    // A std::string and not a const char*, so that the name with a nul inside keeps its full
    // length.
    std::string name;
};

void PrintTo(const UnusableName& c, std::ostream* out) { *out << c.label; }

class UnusableNameTest : public ExtractionTest, public ::testing::WithParamInterface<UnusableName> {};

// The refused file comes first and has data, so the test would notice if that data ended up in the
// next file. One bad name does not stop the run: ok is still written, but the run ends as
// terminated because only 1 of 2 files came out.
TEST_P(UnusableNameTest, CannotCreateImageFileAndItsDataIsWrittenNowhere) {
    const std::string& name = GetParam().name;
    Extract(test::TapeOfBlocks({HeaderBlock(name), DataBlock(kData), HeaderBlock("ok"), DataBlock(kSmall)}));
    EXPECT_EQ(reporter.Messages,
              (std::vector<Message>{{"Cannot create image file: " + name + ": not a usable file name", "Error"}}));
    EXPECT_EQ(ExtractionLines(), (Lines{"...." + name, "....ok"}));
    EXPECT_EQ(Lines(reporter.Lines.end() - 2, reporter.Lines.end()),
              (Lines{"..1 of 2 file(s) extracted", "Process TERMINATED"}));
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_EQ(FilesIn(tree / "t"), (FileMap{{"ok", kSmall}}));
    // Counts what lies beside the folder as well. If ../escaped were followed from t, the file
    // would land next to the tape and make the count 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.Root()), fs::directory_iterator()), 2);  // t.tap and t
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, UnusableNameTest,
    ::testing::Values(UnusableName{"empty", ""}, UnusableName{"dot", "."}, UnusableName{"dotDot", ".."},
                      UnusableName{"dots", "..."}, UnusableName{"slash", "a/b"},
                      UnusableName{"parent", "../escaped"}, UnusableName{"rooted", "/etc"},
                      UnusableName{"backslash", "a\\b"}, UnusableName{"colon", "C:game"},
                      UnusableName{"nul", std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// Files of one name on one tape: every one survives, under a name no
// earlier file of the run has, and the line says which file it was.
struct SameNameCase {
    const char* label;
    std::vector<std::string> names;  // the tape's files in order, file k holding the one byte k
    // Written into the folder before the tape is extracted, to show that only names used earlier
    // in the same run count as taken.
    FileMap before;                  // in the folder before the run
    Lines lines;
    FileMap files;
};

void PrintTo(const SameNameCase& c, std::ostream* out) { *out << c.label; }

class SameNameTest : public ExtractionTest, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(SameNameTest, KeepsEveryFileUnderANameOfItsOwn) {
    const SameNameCase& c = GetParam();
    // The folder is made ahead of the run because the files from before need a place to be written
    // to.
    fs::create_directory(tree / "t");
    for (const auto& [name, bytes] : c.before) test::WriteFile(tree / "t" / name, bytes);
    std::vector<Bytes> blocks;
    for (std::size_t k = 0; k < c.names.size(); ++k) {
        blocks.push_back(HeaderBlock(c.names[k]));
        // The content is the file's position on the tape, starting at 1, so the expected files
        // show which tape file ended up under which name. For A, A~2, A the third file is found as
        // A~3 holding the byte 3, though its line calls it the second file named A.
        blocks.push_back(DataBlock({static_cast<std::uint8_t>(k + 1)}));
    }
    Extract(test::TapeOfBlocks(blocks));
    EXPECT_EQ(ExtractionLines(), c.lines);
    EXPECT_EQ(FilesIn(tree / "t"), c.files);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_TRUE(reporter.Messages.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tapes, SameNameTest,
    ::testing::Values(
        SameNameCase{"two", {"A", "A"}, {},
                     {"....A", "....A~2: a second file named A on this tape"}, {{"A", {1}}, {"A~2", {2}}}},
        SameNameCase{"three", {"A", "B", "A", "A"}, {},
                     {"....A", "....B", "....A~2: a second file named A on this tape",
                      "....A~3: a third file named A on this tape"},
                     {{"A", {1}}, {"B", {2}}, {"A~2", {3}}, {"A~3", {4}}}},
        // The tape's own A~2 keeps its name; the second A goes past it.
        SameNameCase{"tapeHasTheNextName", {"A", "A~2", "A"}, {},
                     {"....A", "....A~2", "....A~3: a second file named A on this tape"},
                     {{"A", {1}}, {"A~2", {2}}, {"A~3", {3}}}},
        // The second A took A~2 before the tape's own A~2 came.
        SameNameCase{"nameTakenByARenamedFile", {"A", "A", "A~2"}, {},
                     {"....A", "....A~2: a second file named A on this tape",
                      "....A~2~2: the name A~2 is taken by an earlier file on this tape"},
                     {{"A", {1}}, {"A~2", {2}}, {"A~2~2", {3}}}},
        // Files from before the run are replaced, not stepped around.
        SameNameCase{"filesFromBeforeTheRun", {"A", "A"}, {{"A", {9, 9}}, {"A~2", {8}}, {"A~3", {7}}},
                     {"....A", "....A~2: a second file named A on this tape"},
                     {{"A", {1}}, {"A~2", {2}}, {"A~3", {7}}}}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(ExtractionTest, LineOfEachFileOfOneNameCountsItInWords) {
    // Goes up to 23 to take in 11 to 13, which end in th, as well as 21 to 23, which end in st, nd
    // and rd.
    constexpr int kFiles = 23;
    std::vector<Bytes> blocks;
    for (int k = 1; k <= kFiles; ++k) blocks.push_back(HeaderBlock("A"));
    Extract(test::TapeOfBlocks(blocks));
    const Lines lines = ExtractionLines();
    // Must stop the test on failure, because the loop below indexes lines up to 22 and a failed
    // run may give a single line.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFiles));
    const std::map<int, std::string> ordinals{{2, "second"}, {3, "third"}, {4, "4th"},   {11, "11th"}, {12, "12th"},
                                              {13, "13th"},  {21, "21st"}, {22, "22nd"}, {23, "23rd"}};
    for (const auto& [k, ordinal] : ordinals) {
        // Line k - 1 belongs to file k, since the first file, plain A, is at index 0 and has no
        // ordinal.
        EXPECT_EQ(lines[k - 1], "....A~" + std::to_string(k) + ": a " + ordinal + " file named A on this tape");
    }
    EXPECT_EQ(FilesIn(tree / "t").size(), static_cast<std::size_t>(kFiles));
}

TEST_F(ExtractionTest, ExistingFolderIsUsedAndItsImageFilesReplaced) {
    fs::create_directory(tree / "t");
    // Much longer than the 4 bytes that replace it, so any old bytes left at the end would show.
    // The file other is not on the tape and has to stay as it was.
    test::WriteFile(tree / "t" / "a", Bytes(5000, 9));
    test::WriteFile(tree / "t" / "other", {1});
    Extract(test::TapeOfBlocks({HeaderBlock("a"), DataBlock(kSmall)}));
    EXPECT_EQ(reporter.Lines.back(), "Process complete");
    EXPECT_EQ(FilesIn(tree / "t"), (FileMap{{"a", kSmall}, {"other", {1}}}));
}

TEST_F(ExtractionTest, FolderThatCannotBeMadeEndsTheExtraction) {
    // A plain file already has the name the folder needs, so creating the folder fails. That is
    // reported as a line, not a message, and the file in the way keeps its bytes.
    test::WriteFile(tree / "t", {1, 2});
    Extract(test::TapeOfBlocks({HeaderBlock("a"), DataBlock(kSmall)}));
    EXPECT_EQ(Lines(reporter.Lines.end() - 4, reporter.Lines.end()),
              (Lines{"..Creating directory:", "....t", "..Can't create directory", "Process TERMINATED"}));
    EXPECT_TRUE(reporter.Messages.empty());
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_EQ(test::ReadFile(tree / "t"), (Bytes{1, 2}));
}

TEST_F(ExtractionTest, GivenFolderIsCreatedWithItsParents) {
    // Neither out nor files exists yet. Only the last part of the path appears in the report, and
    // the default folder t must not be made as well.
    Extract(test::TapeOfBlocks({HeaderBlock("a"), DataBlock(kSmall)}), "t.tap", tree / "out" / "files");
    const auto creating = std::find(reporter.Lines.begin(), reporter.Lines.end(), "..Creating directory:");
    ASSERT_NE(creating, reporter.Lines.end());
    EXPECT_EQ(*(creating + 1), "....files");
    EXPECT_EQ(FilesIn(tree / "out" / "files"), (FileMap{{"a", kSmall}}));
    EXPECT_FALSE(fs::exists(tree / "t"));
}

TEST_F(ExtractionTest, UnreadableTapeMakesNoFolder) {
    // Calls ExtractTape directly, since Extract would first write the tape that is meant to be
    // absent.
    outcome = ExtractTape({tree / "missing.tap", std::nullopt}, reporter);
    EXPECT_EQ(reporter.Lines,
              (Lines{"Processing file:", "MISSING.TAP",
                     "Can't read TAPE: " + (tree / "missing.tap").string() + ": No such file or directory",
                     "Process TERMINATED"}));
    EXPECT_EQ(outcome.End, Ending::Terminated);
    EXPECT_FALSE(fs::exists(tree / "missing"));
}

}  // namespace
}  // namespace zoka

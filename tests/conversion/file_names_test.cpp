// File names with letters beyond ASCII, through building and extracting: on
// every system a name goes onto the tape as its UTF-8 bytes and comes back
// as the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "format/native_file.h"
#include "operations/building.h"
#include "operations/extraction.h"
#include "support/recording_reporter.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The letters are spelled as UTF-8 bytes, so the strings do not depend on the encoding of the
// source. A hex escape runs on over any hex digits after it, so a digit or a letter from a to f
// right behind one needs the literal to be split.
const std::string kFolder = "J\xC3\xA1t\xC3\xA9kok \xC5\x91sz";                // Játékok ősz
const std::string kTape = "\xC3\x81RV\xC3\x8DZT\xC5\xB0R\xC5\x90.TAP";         // ÁRVÍZTŰRŐ.TAP
const std::string kFirst = "t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p";  // tükörfúrógép
const std::string kSecond = "\xE2\x82\xAC.bin";                                // €.bin

class FileNamesTest : public ::testing::Test {
protected:
    test::RecordingReporter reporter;
    test::TempTree tree;
    // Initialised from tree, so it has to be declared after it.
    fs::path folder = tree.Root() / PathFromUtf8(kFolder);
    test::ScriptedSaveName save;

    void SetUp() override {
        fs::create_directories(folder / "temp");
        test::WriteFile(folder / PathFromUtf8(kFirst), test::RandomBytes(5000, 1));
        test::WriteFile(folder / PathFromUtf8(kSecond), test::RandomBytes(10, 2));
    }
};

// Builds a tape from two files and extracts it again. The ASSERTs stop the test early, as each
// later step reads what the one before has written.
TEST_F(FileNamesTest, NamesGoOntoTheTapeAsUtf8AndComeBackTheSame) {
    const fs::path tape = folder / PathFromUtf8(kTape);
    save.Answer = tape;
    const Outcome built = BuildTape(
        {{folder / PathFromUtf8(kFirst), folder / PathFromUtf8(kSecond)}, folder / "temp", save.Chooser()}, reporter);
    ASSERT_TRUE(built.Complete());
    EXPECT_EQ(reporter.Lines,
              (std::vector<std::string>{"Adding files:", "(File type: ANY)", ".." + kFirst, ".." + kSecond,
                                        "File: " + kTape + " saved", "Process complete"}));
    // The header block holds the name's UTF-8 bytes.
    const Bytes bytes = test::ReadFile(tape);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(kFirst), std::string::npos);
    EXPECT_NE(text.find(kSecond), std::string::npos);

    // Drops the lines of the build, so the search below sees only those of the extraction.
    reporter.Lines.clear();
    ExtractRequest request;
    request.Tape = tape;
    ASSERT_TRUE(ExtractTape(request, reporter).Complete());
    // Removing 4 bytes is the same as removing 4 characters here, because .TAP is plain ASCII.
    const std::string made = kTape.substr(0, kTape.size() - 4);  // ÁRVÍZTŰRŐ
    EXPECT_NE(std::find(reporter.Lines.begin(), reporter.Lines.end(), "...." + made), reporter.Lines.end());
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder / PathFromUtf8(made))) {
        files[Utf8FromPath(entry.path().filename())] = test::ReadFile(entry.path());
    }
    // RandomBytes is called again with the sizes and seeds used in SetUp, so it has to give the
    // same bytes for the same arguments.
    EXPECT_EQ(files, (std::map<std::string, Bytes>{{kFirst, test::RandomBytes(5000, 1)},
                                                   {kSecond, test::RandomBytes(10, 2)}}));
}

}  // namespace
}  // namespace zoka

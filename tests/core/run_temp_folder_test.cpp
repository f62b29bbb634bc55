// zoka-tape's run folder: removed at the end unless it keeps a file, and
// then named on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/console.h"
#include "support/scoped_runtime_dir.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;

struct EndOfRun {
    const char* name;
    bool holdsFile;  // the operation left a file in the run folder
    bool keep;       // the command asked to keep the folder
    bool kept;       // the folder is still there, and named
};

void PrintTo(const EndOfRun& c, std::ostream* out) { *out << c.name; }

class RunTempFolderTest : public ::testing::TestWithParam<EndOfRun> {
protected:
    test::TempTree tree;
    test::ScopedRuntimeDir runtime{tree.Root()};
};

TEST_P(RunTempFolderTest, SaysItKeptTheFolderOnlyWhenItHoldsAFile) {
    const EndOfRun& c = GetParam();
    std::ostringstream err;
    std::streambuf* const savedErr = std::cerr.rdbuf(err.rdbuf());
    fs::path folder;
    {
        cli::RunTempFolder temp;
        folder = temp.Path();
        if (!folder.empty()) {
            if (c.holdsFile) test::WriteFile(folder / "~zokamp.tap", {1, 2});
            if (c.keep) temp.Keep();
        }
    }
    std::cerr.rdbuf(savedErr);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path().parent_path(), tree / "zoka");
    EXPECT_EQ(fs::exists(folder), c.kept);
    EXPECT_EQ(err.str(), c.kept ? "Temporary files kept in " + folder.string() + "\n" : "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ends, RunTempFolderTest,
    ::testing::Values(EndOfRun{"keptWithAFile", true, true, true},
                      EndOfRun{"keptButEmpty", false, true, false},
                      EndOfRun{"doneWithAFile", true, false, false},
                      EndOfRun{"doneAndEmpty", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zoka

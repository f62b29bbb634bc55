// zoka-tape and its private temporary folder when it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Quote;

class TempFolderCliTest : public test::ToolTest {
protected:
    fs::path Private() const { return tree / "runtime" / "zoka"; }

    test::CommandResult ToolWithRuntime(const std::string& arguments) {
        return test::Run("cd " + Quote(tree.Root().string()) + " && XDG_RUNTIME_DIR=" +
                             Quote((tree / "runtime").string()) + " " + Quote(ZOKA_TAPE_BINARY) + " " + arguments,
                         (tree / "stderr.txt").string());
    }
};

struct RefusedFolder {
    const char* name;
    std::function<void(const fs::path& runtime)> make;  // makes runtime/zoka what it is
    const char* why;
};

void PrintTo(const RefusedFolder& c, std::ostream* out) { *out << c.name; }

class RefusedReasonTest : public TempFolderCliTest, public ::testing::WithParamInterface<RefusedFolder> {};

// The report says why the private temporary folder was refused, once,
// before the operation fails on the file it could not create.
TEST_P(RefusedReasonTest, SaysWhyBeforeTheFailure) {
    fs::create_directories(tree / "runtime");
    GetParam().make(tree / "runtime");
    test::WriteFile(tree / "a", {5});

    const test::CommandResult result = ToolWithRuntime("build out.tap a");
    EXPECT_EQ(result.Status, 1);
    const std::vector<std::string> lines = result.Lines();
    const std::string reason = "..Private temporary folder refused: " + Private().string() + " " + GetParam().why;
    const auto said = std::find(lines.begin(), lines.end(), reason);
    ASSERT_NE(said, lines.end()) << result.Out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), reason), 1) << result.Out;
    EXPECT_NE(std::find(said, lines.end(), "Can't create TAPE"), lines.end()) << result.Out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedReasonTest,
    ::testing::Values(
        RefusedFolder{"link", [](const fs::path& runtime) {
                          fs::create_directories(runtime / "elsewhere");
                          fs::create_directory_symlink(runtime / "elsewhere", runtime / "zoka");
                      }, "is a symbolic link"},
        RefusedFolder{"file", [](const fs::path& runtime) { test::WriteFile(runtime / "zoka", {1}); },
                      "is not a folder"},
        RefusedFolder{"missingParent", [](const fs::path& runtime) { fs::remove(runtime); },
                      "can't be created: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zoka

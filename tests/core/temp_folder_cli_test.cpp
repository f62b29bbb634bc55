// zoka-tape and its private temporary folder: the run folders that ended
// processes left behind, and a folder that is refused.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/tape_builder.h"
#include "support/temp_tree.h"
#include "support/tool_test.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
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

// The id of a process that has ended and been waited for.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A run folder is removed once its process is gone, and only then: this
// test's own process is alive, and a folder without a process id in its
// name, or a link, is nobody's to remove.
TEST_F(TempFolderCliTest, RunFoldersOfEndedProcessesGoAtStart) {
    fs::create_directories(Private());
    ::chmod(Private().c_str(), 0700);
    const std::string ended = "run-" + std::to_string(EndedProcess()) + "-";
    const std::string alive = "run-" + std::to_string(::getpid()) + "-a1b2c3";
    fs::create_directories(Private() / (ended + "x1y2z3"));
    test::WriteFile(Private() / (ended + "x1y2z3") / "~zokamp.tap", {1, 2});
    fs::create_directories(Private() / alive);
    fs::create_directories(Private() / "run-Q7w8e9");
    // A link named as a dead process's folder, to a folder that must keep its file.
    fs::create_directories(tree / "elsewhere");
    test::WriteFile(tree / "elsewhere" / "keep", {3});
    fs::create_directory_symlink(tree / "elsewhere", Private() / (ended + "link00"));
    test::WriteFile(tree / "t.tap", test::TapeOfBlocks({{1, 2, 3}}));

    EXPECT_EQ(ToolWithRuntime("info t.tap").Status, 0) << Err();

    EXPECT_FALSE(fs::exists(Private() / (ended + "x1y2z3")));
    EXPECT_TRUE(fs::is_directory(Private() / alive));
    EXPECT_TRUE(fs::is_directory(Private() / "run-Q7w8e9"));
    EXPECT_TRUE(fs::is_symlink(Private() / (ended + "link00")));
    EXPECT_EQ(test::ReadFile(tree / "elsewhere" / "keep"), Bytes{3});
}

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
    EXPECT_NE(std::find(said, lines.end(), "Can't create TAPE: no private temporary folder"), lines.end())
        << result.Out;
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

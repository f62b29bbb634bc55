#include "operations/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/scoped_runtime_dir.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a test folder and puts the old value back.
class RuntimeDirTest : public ::testing::Test {
protected:
    test::TempTree tree;
    test::ScopedRuntimeDir runtime{tree.Root()};
    fs::path Folder() const { return tree / "zoka"; }
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
};

TEST_F(RuntimeDirTest, CreatesAPrivateFolderEndingWithASeparator) {
    EXPECT_EQ(PrivateTempFolder(), Folder().string() + "/");
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_EQ(Mode(Folder()), 0700u);
    // A second call finds it again.
    EXPECT_EQ(PrivateTempFolder(), Folder().string() + "/");
}

TEST_F(RuntimeDirTest, TightensAFolderOfOursThatOthersCouldRead) {
    fs::create_directory(Folder());
    ::chmod(Folder().c_str(), 0755);
    EXPECT_EQ(PrivateTempFolder(), Folder().string() + "/");
    EXPECT_EQ(Mode(Folder()), 0700u);
}

TEST_F(RuntimeDirTest, RefusesALinkOrAFile) {
    fs::create_directory(tree / "elsewhere");
    fs::create_directory_symlink(tree / "elsewhere", Folder());
    EXPECT_EQ(PrivateTempFolder(), "");
    fs::remove(Folder());
    test::WriteFile(Folder(), {1});
    EXPECT_EQ(PrivateTempFolder(), "");
}

TEST_F(RuntimeDirTest, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    fs::create_directory(Folder());
    ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateTempFolder(), "");
    EXPECT_EQ(OpenPrivateTempFolder().Problem,
              "Private temporary folder refused: " + Folder().string() + " belongs to another user");
}

TEST_F(RuntimeDirTest, RunFoldersAreFreshAndInsideThePrivateFolder) {
    const std::string first = MakeRunTempFolder();
    const std::string second = MakeRunTempFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(Folder().string() + "/", 0), 0u);
    EXPECT_EQ(Mode(first), 0700u);
    // Named after this process, so that a later run can tell whose it is.
    const std::string mark = Folder().string() + "/run-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(first.rfind(mark, 0), 0u) << first;
}

// A refused folder gives no folder and a reason; a run folder is refused
// with the same reason.
TEST_F(RuntimeDirTest, SaysWhyTheFolderIsRefused) {
    fs::create_directory(tree / "elsewhere");
    fs::create_directory_symlink(tree / "elsewhere", Folder());
    const std::string link = "Private temporary folder refused: " + Folder().string() + " is a symbolic link";
    EXPECT_EQ(OpenPrivateTempFolder().Problem, link);
    const TempFolderResult run = CreateRunTempFolder();
    EXPECT_EQ(run.Folder, "");
    EXPECT_EQ(run.Problem, link);
    EXPECT_TRUE(fs::is_empty(tree / "elsewhere"));
    // A folder that is accepted has nothing to say.
    fs::remove(Folder());
    EXPECT_EQ(OpenPrivateTempFolder().Problem, "");
}

// Looking for the run folders of ended processes makes no private folder.
TEST_F(RuntimeDirTest, SweepCreatesNoFolder) {
    RemoveRunFoldersOfEndedProcesses();
    EXPECT_FALSE(fs::exists(Folder()));
}

}  // namespace
}  // namespace zoka

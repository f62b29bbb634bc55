// The one save routine: a result is copied beside its target and renamed
// onto it, so the target is the whole result or left as it was, and no
// partial copy stays beside it whatever failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/temp_result.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::vector<fs::path> EntriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    return entries;
}

class SaveRoutineTest : public ::testing::Test {
protected:
    test::TempTree tree;
    fs::path from = tree / "from";
    fs::path folder = tree / "to";

    void SetUp() override {
        test::WriteFile(from, test::RandomBytes(70000, 3));
        fs::create_directory(folder);
        test::WriteFile(folder / "old", {1, 2, 3});
    }
};

TEST_F(SaveRoutineTest, ReplacesTheTargetWholeAndLeavesNothingBeside) {
    EXPECT_TRUE(SaveOnto(from, folder / "old"));
    EXPECT_EQ(test::ReadFile(folder / "old"), test::ReadFile(from));
    EXPECT_EQ(EntriesOf(folder), std::vector<fs::path>{"old"});
}

// The copy is made, the rename onto a name the system refuses fails: the
// copy goes, the folder is as it was, and the reason is given.
TEST_F(SaveRoutineTest, ARenameThatFailsRemovesTheCopyBesideTheTarget) {
    const fs::path tooLong = folder / std::string(300, 'n');
    std::string problem;
    EXPECT_FALSE(SaveOnto(from, tooLong, &problem));
    EXPECT_EQ(problem, "File name too long");
    EXPECT_EQ(EntriesOf(folder), std::vector<fs::path>{"old"});
    EXPECT_EQ(test::ReadFile(folder / "old"), (Bytes{1, 2, 3}));
}

TEST_F(SaveRoutineTest, ACopyThatCannotBeMadeLeavesTheTargetAsItWas) {
    std::string problem;
    EXPECT_FALSE(SaveOnto(tree / "no such file", folder / "old", &problem));
    EXPECT_EQ(problem, "No such file or directory");
    EXPECT_EQ(EntriesOf(folder), std::vector<fs::path>{"old"});
    EXPECT_EQ(test::ReadFile(folder / "old"), (Bytes{1, 2, 3}));
}

TEST(SameFile, IsTheFileOnDiskOrTheSamePath) {
    test::TempTree tree;
    test::WriteFile(tree / "a", {1});
    fs::create_symlink(tree / "a", tree / "link");
    EXPECT_TRUE(IsSameFile(tree / "a", tree / "link"));
    EXPECT_TRUE(IsSameFile(tree / "a", tree / "sub" / ".." / "a"));
    EXPECT_TRUE(IsSameFile(tree / "new", tree / "." / "new"));
    EXPECT_FALSE(IsSameFile(tree / "a", tree / "new"));
}

TEST(PartName, NumbersTheLaterPartsBesideTheFirst) {
    EXPECT_EQ(PartName("/x/side.tap", 1), fs::path("/x/side.tap"));
    EXPECT_EQ(PartName("/x/side.tap", 2), fs::path("/x/side-2.tap"));
    EXPECT_EQ(PartName("/x/side", 3), fs::path("/x/side-3"));
}

}  // namespace
}  // namespace zoka

#include "format/native_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "format/plain_file.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Windows, where paths are UTF-16.
constexpr bool kWidePaths = std::is_same_v<fs::path::value_type, wchar_t>;

class NativeFileTest : public ::testing::TestWithParam<const char*> {
protected:
    test::TempTree tree;
};

// A name made and found again under the same UTF-8 text, the file holding
// exactly the bytes written.
TEST_P(NativeFileTest, FileNamedInUtf8IsCreatedAndFoundUnderThatName) {
    const std::string name = GetParam();
    EXPECT_EQ(Utf8FromPath(PathFromUtf8(name)), name);
    const Bytes bytes = test::RandomBytes(1000, 7);
    PlainFile file = PlainFile::Create(tree.Root() / PathFromUtf8(name));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(bytes));
    ASSERT_TRUE(file.Close());

    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(tree.Root()))
        found.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_EQ(found, std::vector<std::string>{name});
    PlainFile again = PlainFile::OpenRead(PathFromUtf8(Utf8FromPath(tree.Root()) + "/" + name));
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.Length(), 1000);
    Bytes back(1000);
    EXPECT_TRUE(again.Read(back));
    EXPECT_EQ(back, bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, NativeFileTest, ::testing::Values(
    "plain.tap",
    "p\xC3\xA1lya.tap",                   // a letter of Latin-1
    "\xC5\x91rz\xC5\x91 \xC5\xB1r.txt",   // Hungarian letters outside Latin-1
    "\xE2\x82\xAC \xF0\x9F\x93\xBC.bin"   // a sign, and a letter outside the 16-bit plane
));
// clang-format on

// No line end is ever rewritten, and no byte ends a file early.
TEST(BinaryFileTest, LineEndsAndControlBytesComeBackUnchanged) {
    test::TempTree tree;
    const Bytes bytes{'a', '\n', 'b', '\r', '\n', 0x1A, 'c', '\r', 0, '\n'};
    PlainFile file = PlainFile::Create(tree / "lines.bin");
    ASSERT_TRUE(file.Write(bytes));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(test::ReadFile(tree / "lines.bin"), bytes);

    PlainFile again = PlainFile::OpenRead(tree / "lines.bin");
    Bytes back(bytes.size());
    ASSERT_TRUE(again.Read(back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(again.ReadSome(back), 0u);
}

// A file made only anew never opens what already has its name: not a file
// (which would be emptied), not a link (whose target would be written).
struct TakenName {
    const char* label;
    // False when this system can't make such a name (Wine makes no links).
    bool (*prepare)(const fs::path& name, const fs::path& outside);
};

void PrintTo(const TakenName& c, std::ostream* out) { *out << c.label; }

class CreateNewTest : public ::testing::TestWithParam<TakenName> {};

TEST_P(CreateNewTest, RefusesANameThatIsTakenAndLeavesWhatHasIt) {
    test::TempTree tree;
    const Bytes old{1, 2, 3};
    test::WriteFile(tree / "outside", old);
    if (!GetParam().prepare(tree / "name", tree / "outside")) GTEST_SKIP() << "no such name can be made here";
    std::error_code error;
    PlainFile file = PlainFile::CreateNew(tree / "name", error);
    EXPECT_FALSE(file.IsOpen());
    // Windows refuses a folder as access denied.
    EXPECT_TRUE(error == std::errc::file_exists || (kWidePaths && error == std::errc::permission_denied))
        << error.message();
    EXPECT_EQ(test::ReadFile(tree / "outside"), old);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, CreateNewTest, ::testing::Values(
    TakenName{"file", [](const fs::path& name, const fs::path&) { test::WriteFile(name, {9}); return true; }},
    TakenName{"linkToAFile", [](const fs::path& name, const fs::path& outside) {
        std::error_code error;
        fs::create_symlink(outside, name, error);
        return !error;
    }},
    TakenName{"linkToNothing", [](const fs::path& name, const fs::path& outside) {
        std::error_code error;
        fs::create_symlink(outside.parent_path() / "missing", name, error);
        return !error;
    }},
    TakenName{"folder", [](const fs::path& name, const fs::path&) { return fs::create_directory(name); }}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST(CreateNewFileTest, MakesAFreeNameAndWritesIt) {
    test::TempTree tree;
    std::error_code error;
    PlainFile file = PlainFile::CreateNew(tree / "new", error);
    ASSERT_TRUE(file.IsOpen()) << error.message();
    EXPECT_FALSE(error);
    EXPECT_TRUE(file.Write(Bytes{4, 5}));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(test::ReadFile(tree / "new"), (Bytes{4, 5}));
}

TEST(PathFromUtf8Test, TextThatIsNotUtf8StillNamesAFile) {
    // 0xE1 alone is "á" in Latin-1 but no UTF-8 at all.
    const fs::path path = PathFromUtf8("p\xE1lya");
    if (kWidePaths) {
        EXPECT_EQ(Utf8FromPath(path), "p\xC3\xA1lya");
    } else {
        EXPECT_EQ(Utf8FromPath(path), "p\xE1lya");
    }
    test::TempTree tree;
    PlainFile file = PlainFile::Create(tree.Root() / path);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(PathFromUtf8(""), fs::path());
}

TEST(IsReservedFileNameTest, DeviceNamesAndNamesWindowsWouldAlterAreReservedThereOnly) {
    for (const char* name : {"CON", "con", "Nul.txt", "aux.tap.bak", "PRN", "COM1", "lpt9.prg", "CON .x", "conin$",
                             "name.", "name ", "a?b", "a*b", "a<b", "a>b", "a|b", "a\"b", "a\tb"}) {
        EXPECT_EQ(IsReservedFileName(name), kWidePaths) << name;
    }
    for (const char* name :
         {"CONSOLE", "COM", "COM10", "LPT", "NULL.txt", "x.CON", ".hidden", "game.prg", "a b", "\xC3\xA1"}) {
        EXPECT_FALSE(IsReservedFileName(name)) << name;
    }
}

}  // namespace
}  // namespace zoka

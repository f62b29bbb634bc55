#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/native_file.h"
#include "operations/temp_folder.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

namespace fs = std::filesystem;

// Points LOCALAPPDATA at a test folder and puts the old value back.
class LocalAppDataTest : public ::testing::Test {
protected:
    test::TempTree tree;
    std::optional<std::wstring> saved;

    void SetUp() override {
        wchar_t value[MAX_PATH * 2];
        const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH * 2);
        if (length > 0 && length < MAX_PATH * 2) saved = value;
        PointAt(tree.Root());
    }
    void TearDown() override { ::SetEnvironmentVariableW(L"LOCALAPPDATA", saved ? saved->c_str() : nullptr); }
    static void PointAt(const fs::path& folder) { ::SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str()); }
    fs::path Folder() const { return tree / "ZOKA" / "Temp"; }
    static std::string Text(const fs::path& folder) { return Utf8FromPath(folder) + "\\"; }
};

// The folder's access list: whether it is protected from inheritance, and
// the users it lets in.
struct AccessList {
    bool Read = false;
    bool Protected = false;
    std::vector<std::wstring> Allowed;
};

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

AccessList ReadAccessList(const fs::path& path) {
    AccessList list;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return list;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    list.Read = acl != nullptr && ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.Protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) continue;
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            list.Allowed.push_back(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
        }
    }
    ::LocalFree(descriptor);
    return list;
}

std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// Lets everyone into `path`, beside what it inherits or, protected, alone.
void LetEveryoneIn(const fs::path& path, SECURITY_INFORMATION protection = UNPROTECTED_DACL_SECURITY_INFORMATION) {
    EXPLICIT_ACCESSW access{};
    wchar_t everyone[] = L"EVERYONE";
    ::BuildExplicitAccessWithNameW(&access, everyone, GENERIC_ALL, GRANT_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    ASSERT_EQ(::SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
    ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(acl);
}

// Whether folders here keep the access list they are given. Wine's do not:
// it makes one up from the Unix mode of the folder.
bool KeepsAccessLists(const fs::path& scratch) {
    fs::create_directories(scratch);
    LetEveryoneIn(scratch, PROTECTED_DACL_SECURITY_INFORMATION);
    return ReadAccessList(scratch).Allowed == std::vector<std::wstring>{L"S-1-1-0"};
}

TEST_F(LocalAppDataTest, CreatesTheFolderEndingWithASeparator) {
    EXPECT_EQ(PrivateTempFolder(), Text(Folder()));
    EXPECT_TRUE(fs::is_directory(Folder()));
    // A second call finds it again.
    EXPECT_EQ(PrivateTempFolder(), Text(Folder()));
}

TEST_F(LocalAppDataTest, LetsInTheUserAloneAndTakesEveryoneElseOut) {
    if (!KeepsAccessLists(tree / "scratch")) GTEST_SKIP() << "folders here keep no access list of their own";
    const std::vector<std::wstring> userAlone{CurrentUserSid()};
    ASSERT_EQ(PrivateTempFolder(), Text(Folder()));
    AccessList list = ReadAccessList(Folder());
    ASSERT_TRUE(list.Read);
    EXPECT_TRUE(list.Protected);
    EXPECT_EQ(list.Allowed, userAlone);
    // A run folder takes on the same list.
    EXPECT_EQ(ReadAccessList(PathFromUtf8(MakeRunTempFolder())).Allowed, userAlone);

    // A folder of ours that lets others in is closed again.
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    LetEveryoneIn(Folder());
    ASSERT_NE(ReadAccessList(Folder()).Allowed, userAlone);
    EXPECT_EQ(PrivateTempFolder(), Text(Folder()));
    list = ReadAccessList(Folder());
    EXPECT_TRUE(list.Protected);
    EXPECT_EQ(list.Allowed, userAlone);
}

TEST_F(LocalAppDataTest, RefusesAFileWhereAFolderBelongs) {
    fs::create_directories(tree / "ZOKA");
    test::WriteFile(Folder(), {1});
    EXPECT_EQ(PrivateTempFolder(), "");
    EXPECT_EQ(OpenPrivateTempFolder().Problem,
              "Private temporary folder refused: " + Utf8FromPath(Folder()) + " is not a folder");
    fs::remove(Folder());
    fs::remove(tree / "ZOKA");
    test::WriteFile(tree / "ZOKA", {1});
    EXPECT_EQ(PrivateTempFolder(), "");
}

// A link to a folder, as Windows makes one (std::filesystem has none here).
bool MakeFolderLink(const fs::path& target, const fs::path& link) {
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return false;
    }
    // Wine says yes and makes nothing.
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(LocalAppDataTest, RefusesAReparsePointWhereAFolderBelongs) {
    fs::create_directories(tree / "elsewhere");
    fs::create_directories(tree / "ZOKA");
    if (!MakeFolderLink(tree / "elsewhere", Folder())) {
        GTEST_SKIP() << "no link to a folder can be made here (error " << ::GetLastError() << ")";
    }
    EXPECT_EQ(PrivateTempFolder(), "");
    EXPECT_EQ(OpenPrivateTempFolder().Problem,
              "Private temporary folder refused: " + Utf8FromPath(Folder()) + " is a symbolic link");
    // Nor may the program's own folder be one.
    ::RemoveDirectoryW(Folder().c_str());
    fs::remove(tree / "ZOKA");
    ASSERT_TRUE(MakeFolderLink(tree / "elsewhere", tree / "ZOKA"));
    EXPECT_EQ(PrivateTempFolder(), "");
}

TEST_F(LocalAppDataTest, WorksUnderAFolderWithAccentedLetters) {
    const fs::path home = tree.Root() / PathFromUtf8("J\xC3\xB3zsef \xC5\x91s");
    fs::create_directories(home);
    PointAt(home);
    const std::string folder = PrivateTempFolder();
    EXPECT_EQ(folder, Text(home / "ZOKA" / "Temp"));
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(folder)));
    const std::string run = MakeRunTempFolder();
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(run)));
}

TEST_F(LocalAppDataTest, RunFoldersAreFreshAndInsideThePrivateFolder) {
    const std::string first = MakeRunTempFolder();
    const std::string second = MakeRunTempFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(Text(Folder()), 0), 0u);
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(first)));
    // Named after this process, so that a later run can tell whose it is.
    const std::string mark = Text(Folder()) + "run-" + std::to_string(::GetCurrentProcessId()) + "-";
    EXPECT_EQ(first.rfind(mark, 0), 0u) << first;
}

// The run folders of ended processes go; this process's own, and a folder
// named without a process id, stay.
TEST_F(LocalAppDataTest, SweepRemovesOnlyTheRunFoldersOfEndedProcesses) {
    ASSERT_FALSE(PrivateTempFolder().empty());
    // An id no process holds: Windows gives out multiples of four.
    const fs::path ended = Folder() / "run-4294967293-abc123";
    const fs::path own = Folder() / ("run-" + std::to_string(::GetCurrentProcessId()) + "-def456");
    const fs::path unnamed = Folder() / "run-Q7w8e9";
    for (const fs::path& folder : {ended, own, unnamed}) fs::create_directories(folder);
    test::WriteFile(ended / "~zokamp.tap", {1});
    RemoveRunFoldersOfEndedProcesses();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_directory(unnamed));
}

}  // namespace
}  // namespace zoka

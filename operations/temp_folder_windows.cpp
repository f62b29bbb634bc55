// Windows: the private folder is %LOCALAPPDATA%\ZOKA\Temp, owned by the user
// with an access list that lets in the user alone and inherits nothing.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "format/native_file.h"
#include "operations/temp_folder.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// The user the process runs as, from its access token.
class CurrentUser {
public:
    CurrentUser() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        buffer_.resize(size);
        if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer_.data(), size, &size)) {
            sid_ = reinterpret_cast<TOKEN_USER*>(buffer_.data())->User.Sid;
        }
        ::CloseHandle(token);
    }
    PSID Sid() const { return sid_; }

private:
    std::vector<std::uint8_t> buffer_;
    PSID sid_ = nullptr;
};

// An access list with one entry: everything for `user`, passed on to the
// files and folders made inside.
class OwnerOnlyAcl {
public:
    explicit OwnerOnlyAcl(PSID user) {
        const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user);
        buffer_.resize((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        PACL acl = reinterpret_cast<PACL>(buffer_.data());
        if (::InitializeAcl(acl, size, ACL_REVISION) &&
            ::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                    user)) {
            acl_ = acl;
        }
    }
    PACL Get() const { return acl_; }

private:
    std::vector<DWORD> buffer_;  // DWORD-aligned, as an ACL must be
    PACL acl_ = nullptr;
};

fs::path LocalAppData() {
    std::wstring value(MAX_PATH, L'\0');
    DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
    if (length > value.size()) {
        value.resize(length);
        length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), length);
    }
    if (length > 0 && length < value.size()) {
        value.resize(length);
        if (fs::path(value).is_absolute()) return value;
    }
    PWSTR known = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = known;
    ::CoTaskMemFree(known);
    return folder;
}

// Why a system call failed, in the system's words.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // The system ends its messages with a full stop and a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : Utf8FromPath(fs::path(message));
}

std::string Refused(const fs::path& path, const std::string& why) {
    return "Private temporary folder refused: " + Utf8FromPath(path) + " " + why;
}

// Empty for a real folder; else why it is not one: a file, or a link,
// junction or other reparse point.
std::string PlainFolderProblem(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Refused(path, "can't be created: " + SystemMessage(::GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Refused(path, "is a symbolic link");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Refused(path, "is not a folder");
    return {};
}

bool IsPlainFolder(const fs::path& path) { return PlainFolderProblem(path).empty(); }

// Makes `path` when it is missing; it must then be a real folder.
std::string EnsurePlainFolder(const fs::path& path) {
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return Refused(path, "can't be created: " + SystemMessage(::GetLastError()));
    }
    return PlainFolderProblem(path);
}

bool OwnedBy(const fs::path& path, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                 nullptr, nullptr, nullptr, &descriptor);
    const bool mine = result == ERROR_SUCCESS && owner != nullptr && ::EqualSid(owner, user);
    ::LocalFree(descriptor);
    return mine;
}

// Makes the folder for the user alone, or checks that an existing one is a
// real folder of the user's and takes every other entry out of its list.
std::string EnsurePrivateFolder(const fs::path& path) {
    const CurrentUser user;
    if (user.Sid() == nullptr) return Refused(path, "can't be created: the user is unknown");
    const OwnerOnlyAcl acl(user.Sid());
    if (acl.Get() == nullptr) return Refused(path, "can't be created: no access list");

    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, user.Sid(), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl.Get(), FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return Refused(path, "can't be created: " + SystemMessage(::GetLastError()));
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (::CreateDirectoryW(path.c_str(), &attributes)) return PlainFolderProblem(path);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        return Refused(path, "can't be created: " + SystemMessage(::GetLastError()));
    }
    if (std::string problem = PlainFolderProblem(path); !problem.empty()) return problem;
    if (!OwnedBy(path, user.Sid())) return Refused(path, "belongs to another user");
    const DWORD result = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, acl.Get(), nullptr);
    if (result != ERROR_SUCCESS) return Refused(path, "can't be made private: " + SystemMessage(result));
    return {};
}

std::string WithSeparator(const fs::path& folder) {
    std::string text = Utf8FromPath(folder);
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

// The private folder's place, whether or not it exists; empty without a
// local application data folder.
fs::path PrivateFolderPath() {
    const fs::path base = LocalAppData();
    if (base.empty()) return {};
    return base / L"ZOKA" / L"Temp";
}

// The process id in a run folder's name "run-<pid>-XXXXXX", or 0 when the
// name has none (older runs named their folders "run-XXXXXX").
DWORD RunFolderProcess(const std::wstring& name) {
    if (!name.starts_with(L"run-")) return 0;
    std::uint64_t pid = 0;
    std::size_t at = 4;
    for (; at < name.size() && name[at] >= L'0' && name[at] <= L'9' && pid <= 0xFFFFFFFFu; ++at) {
        pid = pid * 10 + static_cast<std::uint64_t>(name[at] - L'0');
    }
    if (at == 4 || at == name.size() || name[at] != L'-' || pid > 0xFFFFFFFFu) return 0;
    return static_cast<DWORD>(pid);
}

// True only when the system says there is no such process, or that it has
// ended; a process we may not look at is taken as alive.
bool ProcessHasEnded(DWORD pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// Removes `folder` and what it holds; a link or junction inside is removed
// itself, never what it points at.
void RemoveFolderTree(const fs::path& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const fs::path entry = folder / name;
            const DWORD attributes = found.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(entry.c_str());
            } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                ::RemoveDirectoryW(entry.c_str());
            } else {
                RemoveFolderTree(entry);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempFolderResult OpenPrivateTempFolder() {
    const fs::path base = LocalAppData();
    if (base.empty()) return {{}, "Private temporary folder refused: no local application data folder"};
    if (std::string problem = PlainFolderProblem(base); !problem.empty()) return {{}, std::move(problem)};
    const fs::path program = base / L"ZOKA";
    const fs::path folder = program / L"Temp";
    if (std::string problem = EnsurePlainFolder(program); !problem.empty()) return {{}, std::move(problem)};
    if (std::string problem = EnsurePrivateFolder(folder); !problem.empty()) return {{}, std::move(problem)};
    return {WithSeparator(folder), {}};
}

TempFolderResult CreateRunTempFolder() {
    TempFolderResult parent = OpenPrivateTempFolder();
    if (parent.Folder.empty()) return parent;
    std::random_device random;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        // Made inside the private folder, it takes on its access list.
        const fs::path folder =
            PathFromUtf8(parent.Folder) / ("run-" + ProcessIdText() + "-" + std::to_string(random() % 1000000));
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return {WithSeparator(folder), {}};
        error = ::GetLastError();
    }
    return {{}, "Temporary folder can't be created in " + parent.Folder + ": " + SystemMessage(error)};
}

void RemoveRunFoldersOfEndedProcesses() {
    const fs::path folder = PrivateFolderPath();
    // Only a folder that is there already and is the user's: a sweep creates
    // nothing and never walks into a junction or someone else's folder.
    if (folder.empty() || !IsPlainFolder(folder)) return;
    const CurrentUser user;
    if (user.Sid() == nullptr || !OwnedBy(folder, user.Sid())) return;
    const DWORD self = ::GetCurrentProcessId();
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder / L"run-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD pid = RunFolderProcess(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        if (pid == 0 || pid == self || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ProcessHasEnded(pid)) {
            continue;
        }
        RemoveFolderTree(folder / found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

std::string ProcessIdText() { return std::to_string(::GetCurrentProcessId()); }

}  // namespace zoka

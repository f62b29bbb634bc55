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

// A real folder: not a file, not a link, junction or other reparse point.
bool IsPlainFolder(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Makes `path` when it is missing; it must then be a real folder.
bool EnsurePlainFolder(const fs::path& path) {
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    return IsPlainFolder(path);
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
bool EnsurePrivateFolder(const fs::path& path) {
    const CurrentUser user;
    if (user.Sid() == nullptr) return false;
    const OwnerOnlyAcl acl(user.Sid());
    if (acl.Get() == nullptr) return false;

    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, user.Sid(), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl.Get(), FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (::CreateDirectoryW(path.c_str(), &attributes)) return IsPlainFolder(path);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (!IsPlainFolder(path) || !OwnedBy(path, user.Sid())) return false;
    return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   acl.Get(), nullptr) == ERROR_SUCCESS;
}

std::string WithSeparator(const fs::path& folder) {
    std::string text = Utf8FromPath(folder);
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

}  // namespace

std::string PrivateTempFolder() {
    const fs::path base = LocalAppData();
    if (base.empty() || !IsPlainFolder(base)) return {};
    const fs::path program = base / L"ZOKA";
    const fs::path folder = program / L"Temp";
    if (!EnsurePlainFolder(program) || !EnsurePrivateFolder(folder)) return {};
    return WithSeparator(folder);
}

std::string MakeRunTempFolder() {
    const std::string parent = PrivateTempFolder();
    if (parent.empty()) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Made inside the private folder, it takes on its access list.
        const fs::path folder = PathFromUtf8(parent) / ("run-" + std::to_string(random()));
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return WithSeparator(folder);
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

}  // namespace zoka

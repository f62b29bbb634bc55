/*
 * Keeps the program's settings as string values under one key of the current user, and registers
 * the tape file type in that user's classes. The registry calls go through Key, which opens a key
 * for the length of a scope and remembers whether that worked. Failures are told in different
 * ways: a failed read gives no value, a failed write of a setting throws, a failed removal is
 * ignored, and the file type registration returns a text. Names and values are UTF-8 for callers
 * and wide in the registry.
 */
#include "deck/win32/registry_settings.h"

#include <windows.h>

#include <utility>

#include "deck/core/platform_error.h"
#include "deck/win32/wide_text.h"

namespace zoka {

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\ZOKA";
constexpr wchar_t kClassesKey[] = L"Software\\Classes";
constexpr char kHomePageKey[] = "HomePage";

class Key {
public:
    enum class Access { Read, Change, Create };

    // Create makes a missing key or opens the one there; Read and Change only open. A failure is
    // kept in `ok_` and not thrown, and Text and SetText then fail in their own way.
    Key(HKEY parent, const std::wstring& path, Access access) {
        if (access == Access::Create) {
            ok_ = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) ==
                  ERROR_SUCCESS;
        } else {
            const REGSAM rights = access == Access::Change ? KEY_READ | KEY_SET_VALUE : KEY_READ;
            ok_ = RegOpenKeyExW(parent, path.c_str(), 0, rights, &key_) == ERROR_SUCCESS;
        }
    }
    ~Key() {
        if (ok_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return ok_; }
    HKEY Handle() const { return key_; }

    std::optional<std::wstring> Text(const wchar_t* name) const {
        if (!ok_) return std::nullopt;
        DWORD type = 0;
        DWORD bytes = 0;
        // The first query gets only type and size, the second the data. A value that has outgrown
        // the buffer in between makes the second fail, which counts as no value.
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        // One character is spare, as a stored string may or may not end in a null. "ab" with its
        // null takes 6 bytes: the buffer holds 4 characters, 3 remain after the resize, and the
        // loop drops the null.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }

    bool SetText(const wchar_t* name, const std::wstring& value) {
        // The size is in bytes and counts the closing null, so "ab" is stored as 6.
        return ok_ && RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

private:
    HKEY key_ = nullptr;
    bool ok_ = false;
};

}  // namespace

std::optional<std::string> RegistrySettings::Read(const std::string& key) const {
    const Key settings(HKEY_CURRENT_USER, kSettingsKey, Key::Access::Read);
    const std::optional<std::wstring> value = settings.Text(Wide(key).c_str());
    if (!value) return std::nullopt;
    return Utf8(*value);
}

void RegistrySettings::Write(const std::string& key, const std::string& value) {
    Key settings(HKEY_CURRENT_USER, kSettingsKey, Key::Access::Create);
    // A key that could not be opened ends here too, since SetText returns false for it.
    if (!settings.SetText(Wide(key).c_str(), Wide(value))) throw PlatformError("Failed to set data for '" + key + "'");
}

void RegistrySettings::Remove(const std::string& key) {
    // Change does not create the key, so removing a setting where none were saved leaves the
    // registry as it was.
    const Key settings(HKEY_CURRENT_USER, kSettingsKey, Key::Access::Change);
    if (settings) RegDeleteValueW(settings.Handle(), Wide(key).c_str());
}

void StoreProgramPath(const std::string& folder, const std::string& homePage) {
    RegistrySettings settings;
    settings.Write("Path", folder);
    // The folder is replaced at each call, but a home page already stored stays, even an empty
    // one.
    if (!settings.Read(kHomePageKey)) settings.Write(kHomePageKey, homePage);
}

std::string HomePageAddress(const std::string& fallback) {
    return RegistrySettings().Read(kHomePageKey).value_or(fallback);
}

// Returns an empty text both when the type was registered and when one was already there;
// otherwise the text names the key that could not be written.
std::string RegisterTapeFileType(const std::wstring& program) {
    const std::wstring classes = kClassesKey;
    // A type of the user's own or of the whole machine: left alone. The
    // user's own is looked up where it is written too, as Wine does not
    // always show it among the machine's classes.
    for (const auto& [root, path] : {std::pair{HKEY_CURRENT_USER, classes + L"\\.tap"},
                                     std::pair{HKEY_CLASSES_ROOT, std::wstring(L".tap")}}) {
        const Key existing(root, path, Key::Access::Read);
        // A null name reads the key's default value, which holds the type of the extension. A key
        // without one, or with an empty one, does not count as taken.
        const std::optional<std::wstring> type = existing.Text(nullptr);
        if (type && !type->empty()) return {};
    }
    const std::wstring quoted = L"\"" + program + L"\"";
    struct Value {
        std::wstring Key;
        const wchar_t* Name;
        std::wstring Text;
    };
    // A null name again means the default value. The quotes around the program and %1 keep a path
    // with spaces together as one argument.
    const Value values[] = {
        {classes + L"\\.tap", nullptr, L"tapfile"},
        {classes + L"\\.tap", L"Content Type", L"EP128k Tape File"},
        {classes + L"\\tapfile", nullptr, L"EP128k Tape File"},
        {classes + L"\\tapfile\\DefaultIcon", nullptr, quoted + L",2"},
        {classes + L"\\tapfile\\shell\\open", nullptr, L"Open with ZOKA"},
        {classes + L"\\tapfile\\shell\\open\\command", nullptr, quoted + L" \"%1\""},
    };
    for (const Value& value : values) {
        // Writing under the current user needs no administrator rights. Create also makes the keys
        // missing along the path, so `shell` needs no entry of its own.
        Key key(HKEY_CURRENT_USER, value.Key, Key::Access::Create);
        if (!key.SetText(value.Name, value.Text)) return "registry not writable: HKEY_CURRENT_USER\\" + Utf8(value.Key);
    }
    return {};
}

}  // namespace zoka

// The deck's settings in the registry, under HKEY_CURRENT_USER\Software\ZOKA,
// and the file type of tape files under the user's own classes.
#pragma once

#include <optional>
#include <string>

#include "deck/core/deck_settings.h"

namespace zoka {

class RegistrySettings final : public SettingsStore {
public:
    std::optional<std::string> Read(const std::string& key) const override;
    void Write(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
};

// Stores "Path", the program's folder, and "HomePage" when it is not set;
// a value that can't be written raises PlatformError.
void StoreProgramPath(const std::string& folder, const std::string& homePage);
// "HomePage".
std::string HomePageAddress(const std::string& fallback);

// Gives ".tap" files the tape file type, opened by `program` with its tape
// icon, when they have no type yet; another program's type is never
// replaced. Returns why it could not, empty when it did or had no need.
std::string RegisterTapeFileType(const std::wstring& program);

}  // namespace zoka

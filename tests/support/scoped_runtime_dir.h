// Points XDG_RUNTIME_DIR at a folder for as long as it lives, then puts the
// old value back: the private temporary folder of a test's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zoka::test {

class ScopedRuntimeDir {
public:
    explicit ScopedRuntimeDir(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace zoka::test

/*
 * Creates the private per-user temporary folder and, inside it, a fresh folder for a single run.
 * An empty string stands for failure, and a returned path ends in a separator so that a name can
 * be appended directly. On POSIX the private folder is checked on each call, whether new or
 * already there. Nothing here deletes a folder.
 */
#include "operations/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zoka {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// True when `path` is a directory of our own, not a link, with mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a directory fails the S_ISDIR test. The owner is
    // tested before the mode is changed.
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool EnsurePrivateFolder(const std::string& path) {
    // EEXIST also comes back for a plain file or a link, so the check that follows decides.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(path);
}
#endif

std::string WithSeparator(fs::path folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != fs::path::preferred_separator) {
        text += static_cast<char>(fs::path::preferred_separator);
    }
    return text;
}

}  // namespace

std::string PrivateTempFolder() {
#ifdef _WIN32
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) return {};
    fs::path folder = base / "ZOKA";
    fs::create_directories(folder, error);
    if (error) return {};
    return WithSeparator(folder);
#else
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is passed over; user 1000 then gets zoka-1000 in the system's
    // temporary folder.
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::string(runtime) + "/zoka";
    } else {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
        folder = (base / ("zoka-" + std::to_string(::geteuid()))).string();
    }
    if (!EnsurePrivateFolder(folder)) return {};
    return WithSeparator(folder);
#endif
}

std::string MakeRunTempFolder() {
    const std::string parent = PrivateTempFolder();
    if (parent.empty()) return {};
#ifdef _WIN32
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path folder = fs::path(parent) / ("run-" + std::to_string(std::rand()));
        std::error_code error;
        // create_directory gives false for a folder that exists, so a taken number leads to
        // another try.
        if (fs::create_directory(folder, error)) return WithSeparator(folder);
    }
    return {};
#else
    std::string pattern = parent + "run-XXXXXX";
    // mkdtemp writes the name it chose into pattern itself.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return WithSeparator(pattern);
#endif
}

}  // namespace zoka

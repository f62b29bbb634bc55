// POSIX: the private folder is a directory of mode 0700 owned by the user.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "operations/temp_folder.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// True when `path` is a directory of our own, not a link, with mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(path);
}

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string PrivateTempFolder() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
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
}

std::string MakeRunTempFolder() {
    const std::string parent = PrivateTempFolder();
    if (parent.empty()) return {};
    std::string pattern = parent + "run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return WithSeparator(pattern);
}

}  // namespace zoka

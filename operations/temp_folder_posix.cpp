// POSIX: the private folder is a directory of mode 0700 owned by the user.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "operations/temp_folder.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

std::string Refused(const std::string& path, const std::string& why) {
    return "Private temporary folder refused: " + path + " " + why;
}

// Empty when `path` is a directory of our own, not a link, with mode 0700
// (set here when it was wider); else why it is not.
std::string PrivateFolderProblem(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Refused(path, std::string("can't be created: ") + std::strerror(errno));
    if (S_ISLNK(info.st_mode)) return Refused(path, "is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return Refused(path, "is not a folder");
    if (info.st_uid != ::geteuid()) return Refused(path, "belongs to another user");
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        return Refused(path, std::string("can't be made private: ") + std::strerror(errno));
    }
    return {};
}

std::string EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return Refused(path, std::string("can't be created: ") + std::strerror(errno));
    }
    return PrivateFolderProblem(path);
}

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Where the private folder is, whether or not it exists.
std::string PrivateFolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/zoka";
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    return (base / ("zoka-" + std::to_string(::geteuid()))).string();
}

// The process id in a run folder's name "run-<pid>-XXXXXX", or 0 when the
// name has none (older runs named their folders "run-XXXXXX").
pid_t RunFolderProcess(const std::string& name) {
    constexpr std::string_view kPrefix = "run-";
    if (!name.starts_with(kPrefix)) return 0;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    long long pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || end == first || end == last || *end != '-') return 0;
    // Not 0 or below, which kill() takes for process groups.
    if (pid <= 0 || pid > static_cast<long long>(INT32_MAX)) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

TempFolderResult OpenPrivateTempFolder() {
    const std::string folder = PrivateFolderPath();
    std::string problem = EnsurePrivateFolder(folder);
    if (!problem.empty()) return {{}, std::move(problem)};
    return {WithSeparator(folder), {}};
}

TempFolderResult CreateRunTempFolder() {
    TempFolderResult parent = OpenPrivateTempFolder();
    if (parent.Folder.empty()) return parent;
    std::string pattern = parent.Folder + "run-" + ProcessIdText() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {{}, "Temporary folder can't be created in " + parent.Folder + ": " + std::strerror(errno)};
    }
    return {WithSeparator(pattern), {}};
}

void RemoveRunFoldersOfEndedProcesses() {
    const std::string folder = PrivateFolderPath();
    // Only a folder that is ours already: a sweep creates nothing and never
    // walks into a link or someone else's folder.
    if (!PrivateFolderProblem(folder).empty()) return;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const pid_t pid = RunFolderProcess(entry->path().filename().string());
        if (pid == 0 || pid == ::getpid()) continue;
        // EPERM means a live process of another user took the number over.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        // remove_all takes links inside as entries of their own, never
        // what they point at.
        std::error_code removal;
        fs::remove_all(entry->path(), removal);
    }
}

std::string ProcessIdText() { return std::to_string(::getpid()); }

}  // namespace zoka

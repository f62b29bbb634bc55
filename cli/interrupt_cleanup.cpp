#include "cli/interrupt_cleanup.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "format/native_file.h"
#include "operations/temp_result.h"

namespace zoka::cli {

namespace fs = std::filesystem;

namespace {

struct Registry {
    std::mutex Lock;
    std::vector<fs::path> RunFolders;
    std::vector<fs::path> TargetFolders;
};

// Made on first use and never destroyed: an interruption during the
// process's exit must still find it whole.
Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

void RemovePartialFiles(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = Utf8FromPath(entry->path().filename());
        if (!name.starts_with(prefix) || !name.ends_with(kPartialSuffix)) continue;
        // A link of that name is not a file this process wrote.
        std::error_code status;
        if (!fs::is_regular_file(entry->symlink_status(status))) continue;
        std::error_code removal;
        fs::remove(entry->path(), removal);
    }
}

}  // namespace

TempFolderResult MakeWatchedRunFolder() {
    Registry& registry = TheRegistry();
    const std::scoped_lock lock(registry.Lock);
    TempFolderResult made = CreateRunTempFolder();
    if (!made.Folder.empty()) registry.RunFolders.push_back(PathFromUtf8(made.Folder));
    return made;
}

void ForgetRunFolder(const fs::path& folder) {
    Registry& registry = TheRegistry();
    const std::scoped_lock lock(registry.Lock);
    std::erase(registry.RunFolders, folder);
}

void WatchTargetFolder(const fs::path& folder) {
    Registry& registry = TheRegistry();
    const std::scoped_lock lock(registry.Lock);
    if (std::find(registry.TargetFolders.begin(), registry.TargetFolders.end(), folder) ==
        registry.TargetFolders.end()) {
        registry.TargetFolders.push_back(folder);
    }
}

void RemoveLeftovers() {
    Registry& registry = TheRegistry();
    // Never unlocked: the process ends after the cleanup, and until then
    // the run must not make a folder that nobody would remove.
    registry.Lock.lock();
    const std::string prefix = PartialNamePrefix();
    for (const fs::path& folder : registry.TargetFolders) RemovePartialFiles(folder, prefix);
    for (const fs::path& folder : registry.RunFolders) {
        // The run may be adding a file while the folder goes: try again.
        std::error_code error;
        for (int attempt = 0; attempt < 3 && fs::exists(folder, error); ++attempt) fs::remove_all(folder, error);
    }
}

}  // namespace zoka::cli

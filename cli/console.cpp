#include "cli/console.h"

#include <iostream>
#include <system_error>

#include "cli/interrupt_cleanup.h"
#include "format/native_file.h"
#include "operations/temp_folder.h"

namespace zoka::cli {

namespace fs = std::filesystem;

// Names stored on a tape reach these lines: they are shown, never obeyed.
void ConsoleReporter::Line(const std::string& text) { std::cout << VisibleText(text) << '\n'; }

void ConsoleReporter::Message(const std::string& text, const std::string& caption) {
    std::cout.flush();
    std::cerr << VisibleText(caption) << ": " << VisibleText(text) << '\n';
}

RunTempFolder::RunTempFolder() {
    const TempFolderResult made = MakeWatchedRunFolder();
    if (made.Folder.empty()) {
        // Said here, or the operation's "Can't create ..." would put the
        // blame on its target.
        std::cout << ".." << made.Problem << '\n';
        return;
    }
    path_ = PathFromUtf8(made.Folder);
}

RunTempFolder::~RunTempFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // An empty folder keeps nothing worth pointing at.
    if (keep_ && !fs::is_empty(path_, error) && !error) {
        ForgetRunFolder(path_);
        std::cerr << "Temporary files kept in " << Utf8FromPath(path_) << '\n';
        return;
    }
    fs::remove_all(path_, error);
    ForgetRunFolder(path_);
}

int ExitStatus(Ending ending) {
    switch (ending) {
        case Ending::Complete: return 0;
        case Ending::Aborted: return 3;
        case Ending::Terminated: break;
    }
    return 1;
}

fs::path Absolute(const std::string& path) {
    std::error_code error;
    const fs::path given = PathFromUtf8(path);
    const fs::path absolute = fs::absolute(given, error);
    return error ? given : absolute.lexically_normal();
}

}  // namespace zoka::cli

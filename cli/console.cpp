#include "cli/console.h"

#include <iostream>
#include <system_error>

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

RunTempFolder::RunTempFolder() : path_(PathFromUtf8(MakeRunTempFolder())) {}

RunTempFolder::~RunTempFolder() {
    if (path_.empty()) return;
    if (keep_) {
        std::cerr << "Temporary files kept in " << Utf8FromPath(path_) << '\n';
        return;
    }
    std::error_code error;
    fs::remove_all(path_, error);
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

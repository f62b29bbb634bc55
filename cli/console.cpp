#include "cli/console.h"

#include <iostream>
#include <system_error>

#include "operations/temp_folder.h"

namespace zoka::cli {

namespace fs = std::filesystem;

void ConsoleReporter::Line(const std::string& text) { std::cout << text << '\n'; }

void ConsoleReporter::Message(const std::string& text, const std::string& caption) {
    std::cout.flush();
    std::cerr << caption << ": " << text << '\n';
}

RunTempFolder::RunTempFolder() : path_(MakeRunTempFolder()) {}

RunTempFolder::~RunTempFolder() {
    if (path_.empty()) return;
    if (keep_) {
        std::cerr << "Temporary files kept in " << path_.string() << '\n';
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
    const fs::path absolute = fs::absolute(path, error);
    return error ? fs::path(path) : absolute.lexically_normal();
}

}  // namespace zoka::cli

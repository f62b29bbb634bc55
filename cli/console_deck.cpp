/*
 * Stands in for the desktop deck on a terminal: file dialogs return paths set beforehand, and
 * lines and messages go to the standard streams. The run's ending is read from the report lines
 * themselves, and ExitStatus turns it into the process status.
 */
#include "cli/console_deck.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "tape/temp_folder.h"

namespace zoka {

namespace fs = std::filesystem;

bool ScriptedFileDialog::Execute() {
    if (answer_.empty()) return false;
    Files.clear();
    std::error_code error;
    for (const std::string& file : answer_) {
        // All answers are resolved before the current folder changes below, or a relative second
        // file would be looked up in the first one's folder.
        fs::path absolute = fs::absolute(file, error);
        Files.push_back(error ? file : absolute.lexically_normal().string());
    }
    FileName = Files.front();
    // Like a desktop dialog, a confirmed choice makes its folder current.
    fs::current_path(fs::path(FileName).parent_path(), error);
    return true;
}

ConsoleDeck::ConsoleDeck() : tempDir_(MakeRunTempFolder()) {
    saveDialog_.FileName = "Untitled.tap";
    openDialog_.FileName = "*.tap";
}

ConsoleDeck::~ConsoleDeck() {
    if (tempDir_.empty()) return;
    std::error_code error;
    if (keepTempDir_) {
        std::cerr << "Temporary files kept in " << tempDir_ << '\n';
    } else {
        fs::remove_all(tempDir_, error);
    }
}

void ConsoleDeck::ReportLine(const std::string& text) {
    std::cout << text << '\n';
    // Only a line that equals a closing text in full changes the outcome, and the last such line
    // wins.
    if (text == kProcessComplete) outcome_ = ProcessOutcome::Complete;
    else if (text == kProcessTerminated) outcome_ = ProcessOutcome::Terminated;
    else if (text == kProcessAborted) outcome_ = ProcessOutcome::Aborted;
}

void ConsoleDeck::ReportError(unsigned code) {
    ReportLine(ErrorMessage(code));
    // Sent through ReportLine so that the outcome becomes Terminated too.
    ReportLine(kProcessTerminated);
}

void ConsoleDeck::ShowMessage(const std::string& text, const std::string& caption) {
    // Flushed first so the message follows the lines already reported.
    std::cout.flush();
    std::cerr << caption << ": " << text << '\n';
}

int ExitStatus(ProcessOutcome outcome) {
    switch (outcome) {
        case ProcessOutcome::Complete: return 0;
        case ProcessOutcome::Aborted: return 3;
        case ProcessOutcome::Terminated:
        case ProcessOutcome::None: break;
    }
    return 1;
}

}  // namespace zoka

// What zoka-tape needs around an operation: report lines on standard
// output, messages on standard error, and a temporary folder of its own.
#pragma once

#include <filesystem>
#include <string>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka::cli {

class ConsoleReporter : public Reporter {
public:
    void Line(const std::string& text) override;
    void Message(const std::string& text, const std::string& caption) override;
};

// A fresh folder inside the private temporary folder for one run, removed
// at the end, or on an interruption, unless it holds something the user
// needs. Empty when there is no private temporary folder, after a report
// line that says why.
class RunTempFolder {
public:
    RunTempFolder();
    ~RunTempFolder();
    RunTempFolder(const RunTempFolder&) = delete;
    RunTempFolder& operator=(const RunTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Leaves the folder on disk and says where it is, when it holds a file.
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// Exit status for an ending: 0 complete, 1 terminated, 3 aborted.
int ExitStatus(Ending ending);

// `path` made absolute against the current folder, for the report lines.
std::filesystem::path Absolute(const std::string& path);

}  // namespace zoka::cli

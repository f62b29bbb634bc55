// Deck services for tests: every report line is kept, dialogs give scripted
// answers, and the temporary folder is a fresh folder of the test's own.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "tape/deck_services.h"

namespace zoka::test {

// A caller under test sees an ordinary file dialog; the test fills Answers beforehand and reads
// the recorded settings afterwards.
class ScriptedDialog : public FileDialog {
public:
    // Each Execute takes the next answer; an empty answer cancels.
    std::deque<std::vector<std::string>> Answers;
    int Executions = 0;
    // Settings seen at each Execute, to check what a caller prepared.
    std::vector<std::string> FileNamesSeen;
    // The Seen lists grow together, one entry per Execute, cancelled ones included, so entry i of
    // each belongs to call i.
    std::vector<int> FilterIndexesSeen;
    std::vector<bool> MultiSelectSeen;

    bool Execute() override {
        ++Executions;
        FileNamesSeen.push_back(FileName);
        FilterIndexesSeen.push_back(FilterIndex);
        MultiSelectSeen.push_back(AllowMultiSelect);
        // Running out of answers counts as a cancel, after the call has been recorded.
        if (Answers.empty()) return false;
        std::vector<std::string> answer = std::move(Answers.front());
        Answers.pop_front();
        // The empty answer has already left the queue, so {} followed by {"a.tap"} cancels once
        // and then accepts. A cancel leaves Files and FileName untouched.
        if (answer.empty()) return false;
        Files = answer;
        FileName = answer.front();
        std::error_code error;
        // An accepted file moves the working directory of the whole process to its folder, which
        // affects later relative paths. A bare name has an empty parent path; the error_code
        // overload turns that failure into no change instead of an exception.
        std::filesystem::current_path(std::filesystem::path(FileName).parent_path(), error);
        return true;
    }
};

// The defaulted comparison lets a test compare Messages with an expected list in one step.
struct Message {
    std::string Text;
    std::string Caption;
    bool operator==(const Message&) const = default;
};

class RecordingDeck : public DeckServices {
public:
    std::vector<std::string> Lines;
    std::vector<Message> Messages;
    std::string TempFolder;  // with a trailing separator
    std::string TempWaveFile;
    std::string PlayerFileName;
    TapeSpeed CurrentSpeed = TapeSpeed::Normal;
    ScriptedDialog Open;
    ScriptedDialog Save;
    int EventPasses = 0;
    int Repaints = 0;
    int LogEmptied = 0;
    int TempDirComputed = 0;

    RecordingDeck() {
        Open.FileName = "*.tap";
        Save.FileName = "Untitled.tap";
    }

    void ReportLine(const std::string& text) override { Lines.push_back(text); }
    // One error adds two lines, the text for the code and then kProcessTerminated.
    void ReportError(unsigned code) override {
        Lines.emplace_back(ErrorMessage(code));
        Lines.emplace_back(kProcessTerminated);
    }
    // Lines holds only what was reported since the last emptying; LogEmptied shows that earlier
    // lines were dropped.
    void EmptyLog() override {
        Lines.clear();
        ++LogEmptied;
    }
    std::string TempDir() const override { return TempFolder; }
    // Only counts the call: TempDir keeps returning what the test put into TempFolder.
    void ComputeTempDir() override { ++TempDirComputed; }
    void SetTempWaveFile(const std::string& path) override { TempWaveFile = path; }
    TapeSpeed Speed() const override { return CurrentSpeed; }
    void SetPlayerFileName(const std::string& path) override { PlayerFileName = path; }
    FileDialog& OpenDialog() override { return Open; }
    FileDialog& SaveDialog() override { return Save; }
    void ShowMessage(const std::string& text, const std::string& caption) override {
        Messages.push_back({text, caption});
    }
    void ProcessEvents() override { ++EventPasses; }
    void RepaintDeck() override { ++Repaints; }
};

}  // namespace zoka::test

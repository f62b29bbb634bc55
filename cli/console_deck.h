// The deck services for a terminal: report lines on standard output,
// message boxes on standard error, dialogs answered from the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tape/deck_services.h"

namespace zoka {

// A dialog whose answer was given on the command line.
class ScriptedFileDialog : public FileDialog {
public:
    // Files to answer with; none means the dialog is cancelled.
    void Answer(std::vector<std::string> files) { answer_ = std::move(files); }
    bool Execute() override;

private:
    std::vector<std::string> answer_;
};

enum class ProcessOutcome { None, Complete, Terminated, Aborted };

class ConsoleDeck : public DeckServices {
public:
    // Makes a private temporary folder for this run, removed again at the end.
    ConsoleDeck();
    ~ConsoleDeck() override;
    ConsoleDeck(const ConsoleDeck&) = delete;
    ConsoleDeck& operator=(const ConsoleDeck&) = delete;

    void ReportLine(const std::string& text) override;
    void ReportError(unsigned code) override;
    void EmptyLog() override {}
    std::string TempDir() const override { return tempDir_; }
    void ComputeTempDir() override {}
    void SetTempWaveFile(const std::string& path) override { tempWaveFile_ = path; }
    TapeSpeed Speed() const override { return speed_; }
    void SetPlayerFileName(const std::string& path) override { playerFileName_ = path; }
    FileDialog& OpenDialog() override { return openDialog_; }
    FileDialog& SaveDialog() override { return saveDialog_; }
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ProcessEvents() override {}
    void RepaintDeck() override {}

    void SetSpeed(TapeSpeed speed) { speed_ = speed; }
    const std::string& PlayerFileName() const { return playerFileName_; }
    ScriptedFileDialog& ScriptedOpenDialog() { return openDialog_; }
    ScriptedFileDialog& ScriptedSaveDialog() { return saveDialog_; }
    // The closing line reported last.
    ProcessOutcome Outcome() const { return outcome_; }
    // Leaves the temporary folder on disk (it holds something the user needs).
    void KeepTempDir() { keepTempDir_ = true; }

private:
    std::string tempDir_;
    std::string tempWaveFile_;
    std::string playerFileName_;
    TapeSpeed speed_ = TapeSpeed::Normal;
    ScriptedFileDialog openDialog_;
    ScriptedFileDialog saveDialog_;
    ProcessOutcome outcome_ = ProcessOutcome::None;
    bool keepTempDir_ = false;
};

// Exit status for an outcome: 0 complete, 1 terminated or none, 3 aborted.
int ExitStatus(ProcessOutcome outcome);

}  // namespace zoka

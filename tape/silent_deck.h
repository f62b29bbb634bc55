// Deck services that show nothing: for running the tape code where nobody
// watches (benchmarks, fuzzing, generating test signals). Dialogs answer
// with a fixed file, or are cancelled when it is empty.
#pragma once

#include <string>

#include "tape/deck_services.h"

namespace zoka {

class AnsweringDialog : public FileDialog {
public:
    std::string Answer;  // empty: the dialog is cancelled
    bool Execute() override {
        if (Answer.empty()) return false;
        FileName = Answer;
        Files = {Answer};
        return true;
    }
};

class SilentDeck : public DeckServices {
public:
    std::string Folder;  // the temporary folder, with a trailing separator
    TapeSpeed CurrentSpeed = TapeSpeed::Normal;
    AnsweringDialog Open;
    AnsweringDialog Save;

    explicit SilentDeck(std::string folder = {}) : Folder(std::move(folder)) {}

    void ReportLine(const std::string&) override {}
    void ReportError(unsigned) override {}
    void EmptyLog() override {}
    std::string TempDir() const override { return Folder; }
    void ComputeTempDir() override {}
    void SetTempWaveFile(const std::string&) override {}
    TapeSpeed Speed() const override { return CurrentSpeed; }
    void SetPlayerFileName(const std::string&) override {}
    FileDialog& OpenDialog() override { return Open; }
    FileDialog& SaveDialog() override { return Save; }
    void ShowMessage(const std::string&, const std::string&) override {}
    void ProcessEvents() override {}
    void RepaintDeck() override {}
};

// A silent deck whose temporary folder is a fresh run folder of its own,
// removed with the object.
class SilentRunDeck : public SilentDeck {
public:
    SilentRunDeck();
    ~SilentRunDeck() override;
    SilentRunDeck(const SilentRunDeck&) = delete;
    SilentRunDeck& operator=(const SilentRunDeck&) = delete;
};

}  // namespace zoka

// Deck services that say nothing and answer every dialog with a fixed
// file, for the fuzz harnesses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tape/deck_services.h"
#include "tape/temp_folder.h"

namespace zoka::fuzz {

class FixedDialog : public FileDialog {
public:
    std::string Answer;
    bool Execute() override {
        if (Answer.empty()) return false;
        FileName = Answer;
        Files = {Answer};
        return true;
    }
};

class SilentDeck : public DeckServices {
public:
    SilentDeck() : tempDir_(MakeRunTempFolder()) {}
    ~SilentDeck() override {
        std::error_code error;
        if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, error);
    }
    SilentDeck(const SilentDeck&) = delete;
    SilentDeck& operator=(const SilentDeck&) = delete;
    void ReportLine(const std::string& text) override { lines_ += text.size(); }
    void ReportError(unsigned code) override { lines_ += code; }
    void EmptyLog() override {}
    std::string TempDir() const override { return tempDir_; }
    void ComputeTempDir() override {}
    void SetTempWaveFile(const std::string&) override {}
    TapeSpeed Speed() const override { return TapeSpeed::Normal; }
    void SetPlayerFileName(const std::string&) override {}
    FileDialog& OpenDialog() override { return open_; }
    FileDialog& SaveDialog() override { return save_; }
    void ShowMessage(const std::string&, const std::string&) override {}
    void ProcessEvents() override {}
    void RepaintDeck() override {}

    FixedDialog& Open() { return open_; }
    FixedDialog& Save() { return save_; }

private:
    std::string tempDir_;
    std::size_t lines_ = 0;
    FixedDialog open_;
    FixedDialog save_;
};

// One deck for the whole fuzzing process, installed on first use.
inline SilentDeck& InstalledSilentDeck() {
    static SilentDeck deck;
    static const bool installed = (InstallDeck(&deck), true);
    (void)installed;
    return deck;
}

// Writes the input to a file in the deck's temporary folder.
inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = InstalledSilentDeck().TempDir() + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace zoka::fuzz

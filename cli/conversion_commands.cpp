// zoka-tape extract, build and verify: the deck's conversion menu items,
// with the dialogs answered from the command line.
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/console_deck.h"
#include "conversion/building.h"
#include "conversion/extraction.h"
#include "conversion/verification.h"

namespace zoka::cli {

namespace fs = std::filesystem;

namespace {

// Paths are taken relative to the folder zoka-tape was started in, although
// a confirmed dialog moves the current folder to the chosen file's folder.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

int Extract(const Arguments& args) {
    if (args.empty() || args.size() > 2) return kUsageError;
    std::optional<fs::path> directory;
    if (args.size() == 2) directory = Absolute(args[1]);
    ConsoleDeck deck;
    ScopedDeck installed(deck);
    deck.ScriptedOpenDialog().Answer({Absolute(args[0])});
    ExtractTapeFile(directory);
    return ExitStatus(deck.Outcome());
}

int Build(const Arguments& args) {
    // The open dialog can't confirm a choice of no files.
    if (args.size() < 2) return kUsageError;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) files.push_back(Absolute(args[i]));
    ConsoleDeck deck;
    ScopedDeck installed(deck);
    deck.ScriptedOpenDialog().Answer(std::move(files));
    deck.ScriptedSaveDialog().Answer({Absolute(args[0])});
    BuildTapeFile();
    // A tape that could not be copied onto its name stays in the temporary folder.
    std::error_code error;
    if (deck.Outcome() == ProcessOutcome::Terminated && fs::exists(deck.TempDir() + kTempTapeFileName, error)) {
        deck.KeepTempDir();
    }
    return ExitStatus(deck.Outcome());
}

int Verify(const Arguments& args) {
    if (args.size() != 1) return kUsageError;
    ConsoleDeck deck;
    ScopedDeck installed(deck);
    const std::optional<VerifySummary> summary = VerifyTapeFile(args[0]);
    return summary && summary->Problems == 0 ? 0 : 1;
}

}  // namespace zoka::cli

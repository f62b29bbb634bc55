/*
 * Keeps the one pointer to the host's services and passes the tape code's reports on through it.
 * Reports and temporary paths go through Deck(), which aborts the process unless InstallDeck or a
 * ScopedDeck has come first.
 */
#include "tape/deck_services.h"

#include <cstdlib>
#include <cstdio>

namespace zoka {

namespace {
DeckServices* g_deck = nullptr;
}

DeckServices& Deck() {
    if (g_deck == nullptr) {
        // A programming error: every host installs its services first.
        std::fputs("zoka: no deck services installed\n", stderr);
        std::abort();
    }
    return *g_deck;
}

void InstallDeck(DeckServices* deck) { g_deck = deck; }

// The old pointer is saved before the new one is set, so guards nest when they end in reverse
// order.
ScopedDeck::ScopedDeck(DeckServices& deck) : previous_(g_deck) { g_deck = &deck; }
ScopedDeck::~ScopedDeck() { g_deck = previous_; }

const char* ErrorMessage(unsigned code) {
    static constexpr const char* kMessages[] = {
        "Invalid TAPE file", "Can't create TAPE", "Can't read TAPE",
        "Can't create WAVE", "Can't read WAVE",   "Can't open MCI",
    };
    // The code is unsigned, so one comparison bounds the index.
    if (code < sizeof kMessages / sizeof kMessages[0]) return kMessages[code];
    return "Error occured.";
}

std::string TempFilePath(const std::string& name) {
    const std::string folder = Deck().TempDir();
    return folder.empty() ? std::string() : folder + name;
}

void ReportLine(const std::string& text) {
    if (text.empty()) return;
    Deck().ReportLine(text);
}

void ReportError(unsigned code) { Deck().ReportError(code); }

}  // namespace zoka

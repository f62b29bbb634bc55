// The silent deck the fuzz harnesses run the tape code with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tape/silent_deck.h"

namespace zoka::fuzz {

// One deck for the whole fuzzing process, installed on first use.
inline SilentRunDeck& InstalledSilentDeck() {
    static SilentRunDeck deck;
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

// Extracts any bytes as a tape file, as the deck's menu item does, into the
// folder beside it, and checks that nothing is written anywhere else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "conversion/extraction.h"
#include "silent_deck.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    SilentRunDeck& deck = fuzz::InstalledSilentDeck();
    const fs::path tape = fuzz::WriteInput("input.tap", data, size);
    const fs::path folder = tape.parent_path() / "input";
    deck.Open.Answer = tape.string();
    ExtractTapeFile();

    std::error_code error;
    for (const auto& entry : fs::directory_iterator(tape.parent_path(), error)) {
        if (entry.path() != tape && entry.path() != folder) {
            std::fprintf(stderr, "written outside the extraction folder: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().parent_path() != folder) {
            std::fprintf(stderr, "not an image file: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    fs::remove_all(folder, error);
    return 0;
}

// Decodes any bytes as a recording, the way the deck does after recording.
#include <cstdint>

#include "silent_deck.h"
#include "tape/conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    SilentRunDeck& deck = fuzz::InstalledSilentDeck();
    deck.Save.Answer = deck.TempDir() + "decoded.tap";
    const std::string path = fuzz::WriteInput("input.wav", data, size);
    Conversion conversion(path);
    conversion.WaveToTape();
    return 0;
}

// Reads any bytes as a tape file, walks its blocks and, for small tapes,
// encodes them to the playback signal.
#include <cstdint>

#include "silent_deck.h"
#include "tape/conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    fuzz::InstalledSilentDeck();
    const std::string path = fuzz::WriteInput("input.tap", data, size);
    Conversion conversion(path, "~zokamp.wav", kSampleRate, 1, 1);
    const TapeFormat& tape = conversion.Tape;
    if (!tape.Valid) return 0;
    std::uint32_t sum = 0;
    for (std::int32_t n = 1; n <= tape.BlockCount(); ++n) {
        for (std::uint8_t byte : tape.Block(n)) sum += byte;
    }
    if (tape.DataLength <= 600) conversion.TapeToWave();
    return static_cast<int>(sum & 0);
}

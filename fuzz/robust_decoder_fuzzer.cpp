// Runs the robust decoder on any bytes. A WAV file ("RIFF" first) is read as
// it is; anything else is taken as samples, its first byte choosing the
// layout, so that the fuzzer spends its time in the decoder rather than in
// finding valid headers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "signal/robust_decoder.h"

namespace {

void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 44-byte header for the layout that `selector` picks, then `samples`.
std::vector<std::uint8_t> WaveOf(std::uint8_t selector, std::span<const std::uint8_t> samples) {
    static constexpr std::uint32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 44100};
    static constexpr std::uint16_t kBits[] = {8, 16, 24, 32};
    const std::uint32_t rate = kRates[selector & 7];
    const std::uint16_t bits = kBits[(selector >> 3) & 3];
    const std::uint16_t channels = (selector & 0x20) != 0 ? 2 : 1;
    const std::uint16_t tag = (selector & 0x40) != 0 && bits == 32 ? 3 : 1;
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    std::vector<std::uint8_t> wave(44 + samples.size());
    std::memcpy(wave.data(), "RIFF", 4);
    Put(wave, 4, static_cast<std::uint32_t>(wave.size() - 8), 4);
    std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
    Put(wave, 16, 16, 4);
    Put(wave, 20, tag, 2);
    Put(wave, 22, channels, 2);
    Put(wave, 24, rate, 4);
    Put(wave, 28, rate * blockAlign, 4);
    Put(wave, 32, blockAlign, 2);
    Put(wave, 34, bits, 2);
    std::memcpy(wave.data() + 36, "data", 4);
    Put(wave, 40, static_cast<std::uint32_t>(samples.size()), 4);
    if (!samples.empty()) std::memcpy(wave.data() + 44, samples.data(), samples.size());
    return wave;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    std::vector<std::uint8_t> wave;
    std::span<const std::uint8_t> file(data, size);
    if (size < 4 || std::memcmp(data, "RIFF", 4) != 0) {
        wave = size == 0 ? WaveOf(0, {}) : WaveOf(data[0], file.subspan(1));
        file = wave;
    }
    WaveReader reader = WaveReader::FromMemory(file);
    const RecoveredTape tape = RecoverBlocks(reader);
    for (const RecoveredBlock& block : tape.Blocks) {
        // A good block's structure is whole and its chunks all pass.
        if (block.Good() &&
            (block.Check.GoodChunks != block.Check.Chunks || block.Bytes.size() != block.Check.Length)) {
            std::abort();
        }
        if (!(block.StartSeconds >= 0) || block.EndSeconds < block.StartSeconds) std::abort();
    }
    return 0;
}

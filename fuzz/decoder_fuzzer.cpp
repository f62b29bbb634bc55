// Decodes any bytes as a recording, the way the deck does after recording:
// everything after the 44-byte WAV header is an 8-bit sample.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/wave_file.h"
#include "signal/deck_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    if (size < kWaveHeaderSize) return 0;
    const std::span<const std::uint8_t> samples = std::span(data, size).subspan(kWaveHeaderSize);
    std::int32_t blocks = 0;
    std::size_t bytes = 0;
    const GatherResult result = GatherBlocks(samples, [&](const GatheredBlock& block) {
        ++blocks;
        bytes += block.Bytes.size();
        // Eight samples at the least make one byte.
        if (block.Bytes.size() > static_cast<std::size_t>(kMaxGatheredBlock) || bytes > samples.size() / 8) {
            std::abort();
        }
        return true;
    });
    if (result.BlocksFound != blocks || result.Stopped || result.UnfinishedBytes < 0 ||
        result.UnfinishedBytes > kMaxGatheredBlock) {
        std::abort();
    }
    return 0;
}

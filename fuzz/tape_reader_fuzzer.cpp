// Reads any bytes as a tape file, walks its blocks and, for small tapes,
// encodes them to the playback signal.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "format/tape_format.h"
#include "signal/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    const std::span<const std::uint8_t> file(data, size);
    const TapeFormat tape = TapeFormat::Parse(file);
    const std::int32_t blocks = tape.BlockCount();
    if (blocks < 0 || blocks > tape.ListedBlocks() || blocks > static_cast<std::int32_t>(kMaxBlocks)) std::abort();
    // The blocks lie inside the data, one after the other.
    const std::uint8_t* end = tape.Data.data();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const std::span<const std::uint8_t> block = tape.Block(n);
        if (!block.empty() &&
            (block.data() < end || block.data() + block.size() > tape.Data.data() + tape.Data.size())) {
            std::abort();
        }
        if (!block.empty()) end = block.data() + block.size();
    }
    if (tape.DataLength() > 600) return 0;
    const CycleLengths lengths = CycleLengthsFor(TapeSpeed::Normal);
    std::vector<std::uint8_t> samples;
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const std::span<const std::uint8_t> block = tape.Block(n);
        EncodeBlock(block, n > 1, lengths, samples);
        const auto bytes = static_cast<std::int64_t>(block.size());
        if (static_cast<std::int64_t>(samples.size()) > WorstCaseBlockSamples(lengths, bytes, n > 1)) std::abort();
    }
    return 0;
}

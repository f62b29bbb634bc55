// Reads any bytes as a WAV file the way recovery does: the header, then
// every frame in runs, from the start and from frames inside the data.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "format/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    WaveReader reader = WaveReader::FromMemory(std::span(data, size));
    if (!reader.Valid()) {
        if (reader.Problem().empty()) std::abort();
        return 0;
    }
    const WaveLayout& layout = reader.Layout();
    if (layout.Channels < 1 || layout.Channels > 2 || layout.DataOffset + layout.Frames * layout.BlockAlign > size) {
        std::abort();
    }
    std::vector<float> left(257), right(257);
    std::uint64_t frames = 0;
    for (std::uint64_t first = 0;; first += left.size()) {
        const std::size_t got = reader.Read(first, left, right);
        for (std::size_t i = 0; i < got; ++i) {
            // Every sample is a finite value from -8 to 8.
            if (!std::isfinite(left[i]) || std::abs(left[i]) > 8 || !std::isfinite(right[i]) ||
                std::abs(right[i]) > 8) {
                std::abort();
            }
        }
        frames += got;
        if (got < left.size()) break;
    }
    if (frames != layout.Frames) std::abort();
    // A read that starts inside the data gives the frames left from there.
    const std::uint64_t middle = layout.Frames / 2;
    std::vector<float> rest(static_cast<std::size_t>(std::min<std::uint64_t>(layout.Frames - middle, 4096)));
    std::vector<float> restRight(rest.size());
    if (reader.Read(middle, rest, restRight) != rest.size()) std::abort();
    return 0;
}

// Signals for the robust decoder's stages, drawn from lists of half cycles:
// square waves sampled the way a sound card integrates over each sample,
// tape blocks as the encoder lays them out, and WAV file images of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "format/chunk_crc.h"

namespace zoka::test {

using Bytes = std::vector<std::uint8_t>;

// Cycle lengths of one tape speed, in samples.
struct CycleLengths {
    double LeadHalf;
    double SyncFirst, SyncSecond;
    double OneHalf, ZeroHalf;
};
// Normal speed at 44100 samples per second: lead 18, sync 30, one 14, zero 22.
inline constexpr CycleLengths kNormal{9, 15, 15, 7, 11};
// Max speed: lead 15, sync 23, one 11, zero 17.
inline constexpr CycleLengths kMax{7.5, 11.5, 11.5, 5.5, 8.5};

inline CycleLengths Scaled(CycleLengths lengths, double factor) {
    return {lengths.LeadHalf * factor, lengths.SyncFirst * factor, lengths.SyncSecond * factor,
            lengths.OneHalf * factor, lengths.ZeroHalf * factor};
}

// Half cycles, the first high, from time `start` on.
struct HalfList {
    double Start = 0;
    std::vector<double> Lengths;

    void Add(double length, std::size_t count = 1) { Lengths.insert(Lengths.end(), count, length); }
    double End() const {
        double time = Start;
        for (const double length : Lengths) time += length;
        return time;
    }
};

// `halves` as a square wave of peak `level` around `offset`, each sample the
// mean of the wave over the sample's own interval [n - 0.5, n + 0.5); the
// wave is at `offset` before the first half and for `tail` samples after
// the last. `startsHigh` false inverts it.
inline std::vector<float> SquareWave(const HalfList& halves, double level = 0.5, double offset = 0,
                                     bool startsHigh = true, std::size_t tail = 400) {
    const auto count = static_cast<std::size_t>(std::ceil(halves.End())) + tail;
    std::vector<double> wave(count, offset);
    double time = halves.Start;
    double sign = startsHigh ? 1.0 : -1.0;
    for (const double length : halves.Lengths) {
        const double end = time + length;
        // Each sample n gets the part of [time, end) inside its interval.
        for (auto n = static_cast<std::int64_t>(std::floor(time + 0.5));
             n < static_cast<std::int64_t>(count) && static_cast<double>(n) - 0.5 < end; ++n) {
            const double from = std::max(time, static_cast<double>(n) - 0.5);
            const double to = std::min(end, static_cast<double>(n) + 0.5);
            if (to > from && n >= 0) wave[static_cast<std::size_t>(n)] += sign * level * (to - from);
        }
        time = end;
        sign = -sign;
    }
    return std::vector<float>(wave.begin(), wave.end());
}

// A chunk as a block holds it: length byte, data, CRC low byte first.
inline void AppendChunk(Bytes& block, std::span<const std::uint8_t> data) {
    block.push_back(static_cast<std::uint8_t>(data.size() == 256 ? 0 : data.size()));
    block.insert(block.end(), data.begin(), data.end());
    const std::uint16_t crc = ComputeChunkCrc(data);
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// A data block of `length` bytes of data in chunks of 256, the last one
// shorter.
inline Bytes DataBlock(std::size_t length, std::uint8_t seed = 1) {
    const std::size_t chunks = (length + 255) / 256;
    Bytes block{0x00, 0x6A, static_cast<std::uint8_t>(chunks)};
    std::uint32_t state = seed;
    for (std::size_t k = 0; k < chunks; ++k) {
        Bytes data(std::min<std::size_t>(256, length - 256 * k));
        for (std::uint8_t& byte : data) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        AppendChunk(block, data);
    }
    return block;
}

// Bits of `bytes`, least significant first.
inline std::vector<std::uint8_t> BitsOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> bits;
    for (const std::uint8_t byte : bytes) {
        for (int i = 0; i < 8; ++i) bits.push_back(static_cast<std::uint8_t>((byte >> i) & 1));
    }
    return bits;
}

// One cycle for each bit.
inline void AddBits(HalfList& halves, std::span<const std::uint8_t> bits, const CycleLengths& lengths) {
    for (const std::uint8_t bit : bits) halves.Add(bit != 0 ? lengths.OneHalf : lengths.ZeroHalf, 2);
}

// A block as the encoder lays it out: `leadHalves` lead half cycles, the
// sync, the bits of `bytes`, and the end mark (four lead cycles and one
// more cycle).
inline HalfList BlockHalves(std::span<const std::uint8_t> bytes, const CycleLengths& lengths,
                            std::size_t leadHalves = 2000, double start = 200.5) {
    HalfList halves{start, {}};
    halves.Add(lengths.LeadHalf, leadHalves);
    halves.Add(lengths.SyncFirst);
    halves.Add(lengths.SyncSecond);
    AddBits(halves, BitsOf(bytes), lengths);
    halves.Add(lengths.LeadHalf, 2 * 5);
    return halves;
}

// `halves` with a duty cycle other than a half: each high half (at an even
// place) takes `share` of its cycle, each low half the rest.
inline HalfList WithDuty(HalfList halves, double share) {
    for (std::size_t i = 0; i < halves.Lengths.size(); ++i) halves.Lengths[i] *= 2 * (i % 2 == 0 ? share : 1 - share);
    return halves;
}

// A WAV file image of `samples` (-1 to 1), 16-bit mono.
inline Bytes WaveImage(std::span<const float> samples, std::uint32_t rate = 44100) {
    Bytes image;
    image.reserve(44 + 2 * samples.size());
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) image.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    };
    auto text = [&](const char* chars) {
        for (int i = 0; i < 4; ++i) image.push_back(static_cast<std::uint8_t>(chars[i]));
    };
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    text("RIFF");
    put(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(2 * rate, 4);
    put(2, 2);
    put(16, 2);
    text("data");
    put(dataBytes, 4);
    for (const float sample : samples) {
        const auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        put(static_cast<std::uint16_t>(value), 2);
    }
    return image;
}

}  // namespace zoka::test

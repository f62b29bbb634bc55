// Builds tape files and signals in memory for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/tape_format.h"
#include "support/temp_tree.h"

namespace zoka::test {

// A tape file: header with `table` (entries from 0 on), `description`, then `data`.
inline Bytes TapeFile(const std::vector<std::int32_t>& table, const std::string& description, const Bytes& data) {
    TapeHeader header =
        MakeTapeHeader(std::span(reinterpret_cast<const std::uint8_t*>(description.data()), description.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (int b = 0; b < 4; ++b) header[4 * i + b] = static_cast<std::uint8_t>(table[i] >> (8 * b));
    }
    Bytes file(header.size() + data.size());
    std::memcpy(file.data(), header.data(), header.size());
    if (!data.empty()) std::memcpy(file.data() + header.size(), data.data(), data.size());
    return file;
}

// A tape file holding `blocks` back to back.
inline Bytes TapeOfBlocks(const std::vector<Bytes>& blocks, const std::string& description = "") {
    std::vector<std::int32_t> table{0};
    Bytes data;
    for (const Bytes& block : blocks) {
        data.insert(data.end(), block.begin(), block.end());
        table.push_back(static_cast<std::int32_t>(data.size()));
    }
    return TapeFile(table, description, data);
}

// The blocks of a tape file image, as its table gives them (at most 31).
// A file that is not a whole tape (missing, or cut short) gives no blocks
// rather than reading past its end.
inline std::vector<Bytes> BlocksOf(const Bytes& file) {
    std::vector<Bytes> blocks;
    if (file.size() < 512) return blocks;
    auto entry = [&](int i) {
        std::int32_t value = 0;
        std::memcpy(&value, file.data() + 4 * i, 4);
        return value;
    };
    for (int n = 1; n <= 31 && entry(n) != 0; ++n) {
        if (entry(n - 1) < 0 || entry(n) < entry(n - 1) || 512 + static_cast<std::size_t>(entry(n)) > file.size())
            break;
        blocks.emplace_back(file.begin() + 512 + entry(n - 1), file.begin() + 512 + entry(n));
    }
    return blocks;
}

// A 44-byte-header 8-bit mono WAV file around `samples`.
inline Bytes WaveFile(const Bytes& samples, std::uint16_t channels = 1, std::uint32_t rate = 44100,
                      std::uint16_t bits = 8) {
    Bytes file(44 + samples.size());
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(file.data() + at, &v, 2); };
    std::memcpy(file.data(), "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(36 + samples.size()));
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * channels * (bits / 8));
    put16(32, static_cast<std::uint16_t>(channels * (bits / 8)));
    put16(34, bits);
    std::memcpy(file.data() + 36, "data", 4);
    put32(40, static_cast<std::uint32_t>(samples.size()));
    if (!samples.empty()) std::memcpy(file.data() + 44, samples.data(), samples.size());
    return file;
}

// Signal made of square cycles, each `length` samples: half high, half low.
class SignalBuilder {
public:
    SignalBuilder& Level(std::uint8_t value, std::size_t count) {
        samples_.insert(samples_.end(), count, value);
        return *this;
    }
    SignalBuilder& Cycle(int length, int times = 1) {
        for (int i = 0; i < times; ++i) {
            Level(151, static_cast<std::size_t>(length / 2));
            Level(104, static_cast<std::size_t>(length - length / 2));
        }
        return *this;
    }
    // Data bits of `bytes`, least significant bit first, at Normal timing.
    SignalBuilder& Payload(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            for (int bit = 0; bit < 8; ++bit) Cycle((byte >> bit) & 1 ? 14 : 22);
        }
        return *this;
    }
    // A whole block at Normal timing, as the encoder writes it.
    SignalBuilder& Block(std::span<const std::uint8_t> bytes, int leadCycles = 5000, int endLeads = 4) {
        Cycle(18, leadCycles).Cycle(30).Payload(bytes).Cycle(18, endLeads);
        return Level(151, 9).Level(104, 15);
    }
    const test::Bytes& Samples() const { return samples_; }

private:
    test::Bytes samples_;
};

// Runs of equal samples: (value, count).
inline std::vector<std::pair<std::uint8_t, std::size_t>> Runs(std::span<const std::uint8_t> samples) {
    std::vector<std::pair<std::uint8_t, std::size_t>> runs;
    for (std::uint8_t sample : samples) {
        if (!runs.empty() && runs.back().first == sample) {
            ++runs.back().second;
        } else {
            runs.emplace_back(sample, 1);
        }
    }
    return runs;
}

}  // namespace zoka::test

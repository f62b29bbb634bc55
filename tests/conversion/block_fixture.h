// Tape blocks put together by hand for the conversion tests, with a CRC
// worked out independently of the program's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace zoka::test {

// The chunk CRC by another route: the reflected CRC-16 (polynomial 0x8408,
// shifting right, start 0) bit-reversed at the end is the same as feeding
// each byte least significant bit first into a left-shifting 0x1021 register.
inline std::uint16_t ReferenceCrc(std::span<const std::uint8_t> data) {
    std::uint16_t reflected = 0;
    for (std::uint8_t byte : data) {
        reflected ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            reflected = (reflected & 1) != 0 ? static_cast<std::uint16_t>((reflected >> 1) ^ 0x8408)
                                             : static_cast<std::uint16_t>(reflected >> 1);
        }
    }
    std::uint16_t crc = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if ((reflected >> bit) & 1) crc = static_cast<std::uint16_t>(crc | (1u << (15 - bit)));
    }
    return crc;
}

inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One chunk: length byte (0 for 256), the data, the CRC low byte first.
inline void AppendChunk(Bytes& block, std::span<const std::uint8_t> data) {
    block.push_back(static_cast<std::uint8_t>(data.size() == 256 ? 0 : data.size()));
    block.insert(block.end(), data.begin(), data.end());
    const std::uint16_t crc = ReferenceCrc(data);
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
}

inline Bytes HeaderBlock(const Bytes& name) {
    Bytes block{0x00, 0x6A, 0xFF};
    Bytes chunk{0xFF, static_cast<std::uint8_t>(name.size())};
    chunk.insert(chunk.end(), name.begin(), name.end());
    AppendChunk(block, chunk);
    return block;
}
inline Bytes HeaderBlock(const std::string& name) { return HeaderBlock(AsBytes(name)); }

// A data block of up to 4096 bytes in chunks of 256, the last one shorter.
inline Bytes DataBlock(const Bytes& data) {
    const std::size_t chunks = (data.size() + 255) / 256;
    Bytes block{0x00, 0x6A, static_cast<std::uint8_t>(chunks)};
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::size_t begin = k * 256;
        const std::size_t length = std::min<std::size_t>(256, data.size() - begin);
        AppendChunk(block, std::span(data).subspan(begin, length));
    }
    return block;
}

// A tape of four files, each a header and its data: GAME1, GAME2 and
// LOADER with one data block each, GAME4 with two (a full one first); file
// 3 starts at block 5. Their data differ, so that a signal from the
// wrong block can't pass for the right one.
inline std::vector<Bytes> FourFileBlocks() {
    auto data = [](std::size_t size, std::uint32_t seed) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + seed * 101) >> 1);
        return bytes;
    };
    return {HeaderBlock("GAME1"),    DataBlock(data(300, 1)),  HeaderBlock("GAME2"),
            DataBlock(data(700, 3)), HeaderBlock("LOADER"),    DataBlock(data(90, 4)),
            HeaderBlock("GAME4"),    DataBlock(data(4096, 2)), DataBlock(data(500, 5))};
}

// A copy of `bytes` with the byte at `at` changed to `value`.
inline Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// A copy of `bytes` cut to its first `length` bytes.
inline Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

}  // namespace zoka::test

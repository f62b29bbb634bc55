/*
 * Builds the bytes of a whole PNG file in memory from RGB rows. PngImage puts a filter byte before
 * each row, cuts the result into stored blocks inside a zlib stream, and passes header and stream
 * to Chunk, which frames them with length, type and CRC. Two checksums work at different levels:
 * Adler-32 covers the raw rows within the zlib stream, CRC-32 covers each chunk around it.
 */
#include "deck/win32/png_image.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zoka {

namespace {

// A stored deflate block holds at most this many bytes.
constexpr std::size_t kStoredBlock = 65535;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    // The polynomial is bit-reversed, so the low byte picks the table entry and the register
    // shifts right. Starting from all ones makes leading zero bytes change the result.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void BigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    // The length counts the data alone, so IEND writes 0 here and still gets a CRC over its four
    // letters.
    BigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data.
    BigEndian(out, Crc32(std::span(out).subspan(typeAt)));
}

}  // namespace

std::vector<std::uint8_t> PngImage(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb) {
    // Each row starts with its filter, 0: none.
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    // `rgb` must hold at least `height` * `row` bytes, as the copy below takes its ranges from the
    // two sizes alone.
    const std::size_t row = 3 * static_cast<std::size_t>(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto from = rgb.begin() + static_cast<std::ptrdiff_t>(y * row);
        raw.insert(raw.end(), from, from + static_cast<std::ptrdiff_t>(row));
    }

    // zlib: deflate with a 32 KiB window, no dictionary; the header is a
    // multiple of 31.
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    std::size_t at = 0;
    // The body runs once even without rows, since the stream needs a final block. 100000 raw bytes
    // make a block of 65535 and a last one of 34465.
    do {
        const std::size_t length = std::min(kStoredBlock, raw.size() - at);
        const bool last = at + length == raw.size();
        zlib.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        // Deflate wants the length low byte first, unlike PNG's own fields, then its complement as
        // a check.
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    BigEndian(zlib, Adler32(raw));

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    BigEndian(header, width);
    BigEndian(header, height);
    // 8 bits a channel, RGB, deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace zoka

// A PNG file of an RGB picture, as the deck saves a recovery's picture: the
// rows unfiltered in a zlib stream of stored deflate blocks. The file is
// larger than a compressed one, but every PNG reader takes it, and the deck
// needs no compression library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zoka {

// `rgb` holds `height` rows of `width` pixels from the top, three bytes each.
std::vector<std::uint8_t> PngImage(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb);

}  // namespace zoka

// The tape file (.tap): a 512-byte header (block table, signature,
// description) followed by the blocks back to back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "format/bit_byte.h"
#include "format/plain_file.h"

namespace zoka {

inline constexpr std::size_t kTapeHeaderSize = 512;
inline constexpr std::size_t kBlockTableEntries = 32;
inline constexpr std::size_t kMaxBlocks = 31;
inline constexpr std::size_t kSignatureOffset = 128;
inline constexpr std::size_t kSignatureSize = 32;
inline constexpr std::size_t kDescriptionOffset = 160;
inline constexpr std::size_t kDescriptionSize = 352;
// "ENTERPRISE 128K TAPE FILE" and seven spaces.
inline constexpr char kTapeSignature[] = "ENTERPRISE 128K TAPE FILE       ";

using TapeHeader = std::array<std::uint8_t, kTapeHeaderSize>;

class TapeFormat : public BitByte {
public:
    std::string TapeName;
    bool Valid = false;
    TapeHeader Header{};
    PlainFile FileHandle;
    std::unique_ptr<std::uint8_t[]> Data;
    std::int32_t DataLength = 0;

    // Reads the tape file `fileName` and reports what it finds.
    explicit TapeFormat(const std::string& fileName);
    // The header of a new, empty tape file.
    TapeFormat();

    // Blocks described by the table: entries from 1 on up to the first 0, at
    // most 31, and only as long as each block lies inside the data area.
    std::int32_t BlockCount() const;

    std::int32_t BlockTableEntry(std::size_t index) const;
    void SetBlockTableEntry(std::size_t index, std::int32_t value);

    // The bytes of block n (counting from 1, n <= BlockCount()).
    std::span<const std::uint8_t> Block(std::int32_t n) const;

    // Converts in place the accented letters of a text that ends at its
    // first zero byte, never beyond 352 bytes (code page 437 to 1250).
    static void ConvertDescription(std::span<std::uint8_t> text);
};

// The header that every writer starts from: zero table, the signature, and
// `description` (at most 352 bytes, zero-filled).
TapeHeader MakeTapeHeader(std::span<const std::uint8_t> description = {});

// Code page 1250 text (as the converted description holds it) in UTF-8.
std::string Cp1250ToUtf8(std::span<const std::uint8_t> text);

// The part after the last separator, in upper case (ASCII letters only).
std::string TapeLabel(const std::string& fileName);

}  // namespace zoka

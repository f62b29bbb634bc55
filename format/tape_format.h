// The tape file (.tap): a 512-byte header (block table, signature,
// description) followed by the blocks back to back. Parsed from bytes and
// written by one writer, so tests and fuzzers need no files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
// The block table's offsets are 32-bit: a larger file can't be a tape.
inline constexpr std::int64_t kMaxTapeFileSize = INT32_MAX;

using TapeHeader = std::array<std::uint8_t, kTapeHeaderSize>;

class TapeFormat {
public:
    TapeHeader Header{};
    std::vector<std::uint8_t> Data;  // everything after the header
    bool HasSignature = false;

    // Any bytes are a tape: a file with the signature is header and data;
    // any other file (one shorter than a header included) is one block
    // holding the whole file, with an empty header.
    static TapeFormat Parse(std::span<const std::uint8_t> file);

    std::int32_t DataLength() const { return static_cast<std::int32_t>(Data.size()); }
    // Blocks described by the table: entries from 1 on up to the first 0, at
    // most 31, and only as long as each block lies inside the data area.
    std::int32_t BlockCount() const;
    // Entries from 1 on up to the first 0, at most 31, wherever they point.
    std::int32_t ListedBlocks() const;

    std::int32_t BlockTableEntry(std::size_t index) const;
    void SetBlockTableEntry(std::size_t index, std::int32_t value);

    // The bytes of block n (counting from 1, n <= BlockCount()).
    std::span<const std::uint8_t> Block(std::int32_t n) const;

    // The description as the report shows it: the converted text up to its
    // first zero byte, in UTF-8.
    std::string Description() const;

    // Converts in place the accented letters of a text that ends at its
    // first zero byte, never beyond 352 bytes (code page 437 to 1250).
    static void ConvertDescription(std::span<std::uint8_t> text);
};

// The header every writer starts from: zero table, the signature, and
// `description` (at most 352 bytes, zero-filled).
TapeHeader MakeTapeHeader(std::span<const std::uint8_t> description = {});

// The whole tape file of `blocks` (at most the first 31) with `description`.
std::vector<std::uint8_t> SerialiseTape(std::span<const std::vector<std::uint8_t>> blocks,
                                        std::span<const std::uint8_t> description = {});

// Writes a tape file block by block: the header first as a placeholder,
// then each block, then the header again with the final block table.
class TapeFileWriter {
public:
    TapeFileWriter() = default;
    // Creates (replaces) `path`; IsOpen() tells whether that worked.
    TapeFileWriter(const std::filesystem::path& path, std::span<const std::uint8_t> description = {});

    bool IsOpen() const { return file_.IsOpen(); }
    std::size_t Blocks() const { return blocks_; }
    // Appends a block and enters its end in the table; false on a write
    // error or when the tape holds 31 blocks already.
    bool AddBlock(std::span<const std::uint8_t> block);
    // Writes the final header and closes; false if anything was not written.
    bool Finish();
    // Closes without the final header (the file is to be thrown away).
    void Abandon() { file_.Close(); }
    // Why the file could not be created or written, as the system says it.
    std::string Problem() const { return file_.Problem().empty() && failed_ ? "File too large" : file_.Problem(); }

private:
    PlainFile file_;
    TapeHeader header_{};
    std::size_t blocks_ = 0;
    std::int64_t end_ = 0;
    bool failed_ = false;
};

// The whole content of the file at `path`, when it can be read and holds at
// most `maxSize` bytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::int64_t maxSize);

// Code page 1250 text (as the converted description holds it) in UTF-8.
std::string Cp1250ToUtf8(std::span<const std::uint8_t> text);

// The part after the last separator, in upper case (ASCII letters only).
std::string TapeLabel(const std::string& fileName);

}  // namespace zoka

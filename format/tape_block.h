// The structure inside a tape block: the block ID 0x00 0x6A, a kind byte
// (0xFF for a header block, otherwise the number of chunks of a data block)
// and the chunks, each a length byte (0 meaning 256), the data and a 16-bit
// CRC stored low byte first. Chunk k of a block begins at 3 + 259 * k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zoka {

inline constexpr std::uint8_t kBlockIdFirst = 0x00;
inline constexpr std::uint8_t kBlockIdSecond = 0x6A;
inline constexpr std::uint8_t kHeaderBlockKind = 0xFF;
// The first data byte of a header block's chunk, before the name length.
inline constexpr std::uint8_t kHeaderChunkMark = 0xFF;

inline constexpr std::size_t kKindOffset = 2;
inline constexpr std::size_t kFirstChunkOffset = 3;
inline constexpr std::size_t kFullChunkLength = 256;
inline constexpr std::size_t kChunkStride = 1 + kFullChunkLength + 2;
inline constexpr std::size_t kMaxDataBlockChunks = 16;
inline constexpr std::size_t kDataBlockLength = kMaxDataBlockChunks * kFullChunkLength;

// Header block: 0x00 0x6A 0xFF, length byte n + 2, 0xFF, n, the name, CRC.
inline constexpr std::size_t kHeaderLengthOffset = 3;
inline constexpr std::size_t kHeaderMarkOffset = 4;
inline constexpr std::size_t kNameLengthOffset = 5;
inline constexpr std::size_t kNameOffset = 6;
// n + 2 must fit the length byte.
inline constexpr std::size_t kMaxNameLength = 253;

// One chunk of a block, cut to the bytes that the block holds.
struct ChunkView {
    std::size_t Offset = 0;                  // of its length byte, from the block's start
    std::size_t Length = 0;                  // data bytes its length byte declares, 1 to 256
    std::span<const std::uint8_t> Data;      // those of them that lie inside the block
    std::optional<std::uint16_t> StoredCrc;  // absent when the block ends before it

    bool DataComplete() const { return Data.size() == Length; }
    bool Complete() const { return DataComplete() && StoredCrc.has_value(); }
    // Offset just past the chunk as declared.
    std::size_t End() const { return Offset + 1 + Length + 2; }
};

// A view of one block's bytes. Every accessor stays inside them: a field
// that the block is too short to hold is reported as missing.
class TapeBlock {
public:
    explicit TapeBlock(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::optional<std::uint8_t> ByteAt(std::size_t offset) const;

    bool HasBlockId() const;
    std::optional<std::uint8_t> Kind() const { return ByteAt(kKindOffset); }
    bool IsHeader() const { return Kind() == kHeaderBlockKind; }
    // The chunks a reader walks: one for a header block, the kind byte's
    // count for a data block, none when the block has no kind byte.
    std::size_t ChunkCount() const;
    // Chunk k (from 0); empty when its length byte lies outside the block.
    std::optional<ChunkView> Chunk(std::size_t k) const;

    // Header blocks: the name length n at offset 5 and the name after it.
    std::optional<std::uint8_t> NameLength() const { return ByteAt(kNameLengthOffset); }
    // The name bytes that lie inside the block (all n of them when NameComplete).
    std::span<const std::uint8_t> Name() const;
    bool NameComplete() const;
    // The length byte less n is 2. False when either byte is missing.
    bool HeaderTagMatches() const;

private:
    std::span<const std::uint8_t> bytes_;
};

// Data bytes declared by a chunk's length byte: 0 stands for 256.
constexpr std::size_t ChunkLengthFromByte(std::uint8_t lengthByte) {
    return lengthByte == 0 ? kFullChunkLength : lengthByte;
}

// The length byte for a chunk of 1 to 256 data bytes.
constexpr std::uint8_t ChunkLengthByte(std::size_t length) {
    return static_cast<std::uint8_t>(length == kFullChunkLength ? 0 : length);
}

}  // namespace zoka

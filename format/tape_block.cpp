/*
 * Picks the fields out of a tape block that may be cut short anywhere. The lookups rest on ByteAt,
 * whose empty result past the end lets the callers stop before they subtract or take a subspan.
 * Chunks are found by a fixed stride, not by following lengths, so any one can be read without the
 * others. Nothing is copied: the underlying bytes must outlive the spans handed out here.
 */
#include "format/tape_block.h"

#include <algorithm>

namespace zoka {

std::optional<std::uint8_t> TapeBlock::ByteAt(std::size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    return bytes_[offset];
}

bool TapeBlock::HasBlockId() const { return ByteAt(0) == kBlockIdFirst && ByteAt(1) == kBlockIdSecond; }

std::size_t TapeBlock::ChunkCount() const {
    const std::optional<std::uint8_t> kind = Kind();
    if (!kind) return 0;
    // Kind 200 gives 200, above kMaxDataBlockChunks; Chunk returns empty for those past the end.
    return *kind == kHeaderBlockKind ? 1 : *kind;
}

std::optional<ChunkView> TapeBlock::Chunk(std::size_t k) const {
    const std::size_t offset = kFirstChunkOffset + kChunkStride * k;
    const std::optional<std::uint8_t> lengthByte = ByteAt(offset);
    if (!lengthByte) return std::nullopt;

    ChunkView chunk;
    chunk.Offset = offset;
    chunk.Length = ChunkLengthFromByte(*lengthByte);
    const std::size_t dataStart = offset + 1;
    // The length byte was found, so dataStart is at most the block size and this can't wrap. In a
    // 100-byte block whose byte 3 is 0, chunk 0 declares 256 bytes, Data gets 96 and StoredCrc
    // stays absent.
    const std::size_t available = bytes_.size() - dataStart;
    chunk.Data = bytes_.subspan(dataStart, std::min(chunk.Length, available));
    const std::size_t crcOffset = dataStart + chunk.Length;
    const std::optional<std::uint8_t> low = ByteAt(crcOffset);
    const std::optional<std::uint8_t> high = ByteAt(crcOffset + 1);
    if (low && high) chunk.StoredCrc = static_cast<std::uint16_t>(*low | (*high << 8));
    return chunk;
}

std::span<const std::uint8_t> TapeBlock::Name() const {
    const std::optional<std::uint8_t> length = NameLength();
    if (!length) return {};
    const std::size_t available = bytes_.size() - kNameOffset;
    return bytes_.subspan(kNameOffset, std::min<std::size_t>(*length, available));
}

bool TapeBlock::NameComplete() const {
    const std::optional<std::uint8_t> length = NameLength();
    return length && bytes_.size() - kNameOffset >= *length;
}

bool TapeBlock::HeaderTagMatches() const {
    const std::optional<std::uint8_t> lengthByte = ByteAt(kHeaderLengthOffset);
    const std::optional<std::uint8_t> nameLength = NameLength();
    // Plain integers: a length byte of 0 with a 254-byte name is a mismatch.
    return lengthByte && nameLength && int{*lengthByte} - int{*nameLength} == 2;
}

}  // namespace zoka

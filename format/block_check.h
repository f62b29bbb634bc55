// What the chunk CRCs say about a block's bytes: the one walk over a block's
// chunks that verification and recovery share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/tape_block.h"

namespace zoka {

// One chunk as a reader walks it.
struct ChunkCheck {
    ChunkView View;
    std::uint16_t ComputedCrc = 0;  // of the data, when it is complete
    // Chunks are read 259 bytes apart, so only a block's last chunk may
    // hold fewer than 256 bytes.
    bool ShortBeforeLast = false;

    bool CrcMatches() const { return View.Complete() && ComputedCrc == *View.StoredCrc; }
    bool Passes() const { return CrcMatches() && !ShortBeforeLast; }
};

// The chunks a reader walks (one for a header block, the kind byte's count
// for a data block), up to and with the first that the block's bytes do
// not hold whole; Declared counts every chunk the block declares.
struct ChunkWalk {
    std::vector<ChunkCheck> Chunks;
    std::size_t Declared = 0;
    bool CutShort() const { return Chunks.size() < Declared || (!Chunks.empty() && !Chunks.back().View.Complete()); }
};

ChunkWalk WalkChunks(const TapeBlock& block);

// True when chunk k of `block` is complete, passes its CRC and, unless it is
// the block's last, is full.
bool ChunkPasses(const TapeBlock& block, std::size_t k);

struct BlockCheck {
    enum class Kind { Header, Data, Unstructured };
    Kind BlockKind = Kind::Unstructured;
    std::string Name;         // of a header block, bytes as stored
    std::int32_t Chunks = 0;  // chunks the block declares
    std::int32_t GoodChunks = 0;
    std::size_t Length = 0;          // bytes the structure declares (0 for unstructured)
    std::size_t FirstBadOffset = 0;  // of the first chunk that fails or is missing

    // Every declared chunk is present and passes its CRC.
    bool Good() const { return BlockKind != Kind::Unstructured && Chunks > 0 && GoodChunks == Chunks; }
};

// Checks the block ID, kind byte and every chunk's CRC of `bytes`. A data
// block's kind byte must count 1 to 16 chunks.
BlockCheck CheckBlock(std::span<const std::uint8_t> bytes);

}  // namespace zoka

#include "format/block_check.h"

#include "format/chunk_crc.h"

namespace zoka {

namespace {

// Chunk k of a block of `declared` chunks, when its length byte is there.
std::optional<ChunkCheck> CheckChunk(const TapeBlock& block, std::size_t k, std::size_t declared) {
    const std::optional<ChunkView> view = block.Chunk(k);
    if (!view) return std::nullopt;
    ChunkCheck check;
    check.View = *view;
    if (view->Complete()) check.ComputedCrc = ComputeChunkCrc(view->Data);
    check.ShortBeforeLast = !block.IsHeader() && k + 1 < declared && view->Length < kFullChunkLength;
    return check;
}

}  // namespace

ChunkWalk WalkChunks(const TapeBlock& block) {
    ChunkWalk walk;
    walk.Declared = block.ChunkCount();
    for (std::size_t k = 0; k < walk.Declared; ++k) {
        const std::optional<ChunkCheck> check = CheckChunk(block, k, walk.Declared);
        if (!check) break;
        walk.Chunks.push_back(*check);
        // A chunk the block does not hold whole leaves nothing after it.
        if (!check->View.Complete()) break;
    }
    return walk;
}

// Chunks lie a fixed stride apart, so a chunk after one the block does not
// hold whole has no length byte in it either: chunk k alone tells.
bool ChunkPasses(const TapeBlock& block, std::size_t k) {
    const std::size_t declared = block.ChunkCount();
    if (k >= declared) return false;
    const std::optional<ChunkCheck> check = CheckChunk(block, k, declared);
    return check && check->Passes();
}

BlockCheck CheckBlock(std::span<const std::uint8_t> bytes) {
    BlockCheck check;
    const TapeBlock block(bytes);
    const std::optional<std::uint8_t> kind = block.Kind();
    if (!block.HasBlockId() || !kind || (*kind != kHeaderBlockKind && (*kind == 0 || *kind > kMaxDataBlockChunks))) {
        return check;
    }
    check.BlockKind = block.IsHeader() ? BlockCheck::Kind::Header : BlockCheck::Kind::Data;
    check.Chunks = static_cast<std::int32_t>(block.ChunkCount());
    if (block.IsHeader()) {
        const std::span<const std::uint8_t> name = block.Name();
        check.Name.assign(name.begin(), name.end());
    }
    const ChunkWalk walk = WalkChunks(block);
    bool failed = false;
    for (const ChunkCheck& chunk : walk.Chunks) {
        check.Length = chunk.View.End();
        if (chunk.Passes()) {
            ++check.GoodChunks;
        } else if (!failed) {
            check.FirstBadOffset = chunk.View.Offset;
            failed = true;
        }
    }
    // The block ends before the next chunk: it and the rest are missing.
    if (!failed && walk.Chunks.size() < walk.Declared) {
        check.FirstBadOffset = kFirstChunkOffset + kChunkStride * walk.Chunks.size();
    }
    return check;
}

}  // namespace zoka

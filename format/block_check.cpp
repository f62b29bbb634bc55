#include "format/block_check.h"

#include "format/chunk_crc.h"

namespace zoka {

ChunkWalk WalkChunks(const TapeBlock& block) {
    ChunkWalk walk;
    walk.Declared = block.ChunkCount();
    const bool header = block.IsHeader();
    for (std::size_t k = 0; k < walk.Declared; ++k) {
        const std::optional<ChunkView> view = block.Chunk(k);
        if (!view) break;
        ChunkCheck check;
        check.View = *view;
        if (view->Complete()) check.ComputedCrc = ComputeChunkCrc(view->Data);
        check.ShortBeforeLast = !header && k + 1 < walk.Declared && view->Length < kFullChunkLength;
        walk.Chunks.push_back(check);
        // A chunk the block does not hold whole leaves nothing after it.
        if (!view->Complete()) break;
    }
    return walk;
}

bool ChunkPasses(const TapeBlock& block, std::size_t k) {
    const ChunkWalk walk = WalkChunks(block);
    return k < walk.Chunks.size() && walk.Chunks[k].Passes();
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

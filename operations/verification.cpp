/*
 * Checks a tape block by block and reports each problem as a line while counting it. A run first
 * compares the block table with the tape data, then takes the usable blocks in order, following
 * the chunks of each through WalkChunks, and ends with the totals. Problems go through one method,
 * so the count and the lines agree. Checking a file adds reading it and turning away input that
 * has no signature.
 */
#include "operations/verification.h"

#include <cstdio>

#include "format/block_check.h"
#include "format/tape_block.h"
#include "format/tape_format.h"
#include "operations/tape_reading.h"

namespace zoka {

namespace {

// Pads with zeros to at least the given digits: 10 with two digits gives "0x0A". The buffer holds
// "0x", five digits and the ending zero; the callers ask for two or four.
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string Counted(std::int32_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The summary only grows, so a Verifier serves for one run; VerifyTape makes a new one for each
// tape. It keeps references, and the tape and reporter must outlive it.
class Verifier {
public:
    Verifier(const TapeFormat& tape, Reporter& reporter) : tape_(tape), reporter_(reporter) {}

    VerifySummary Run() {
        reporter_.Line("..Verifying blocks:");
        CheckBlockTable();
        const std::int32_t blocks = tape_.BlockCount();
        // Blocks are numbered from 1. Listed blocks outside the tape data are not visited; the
        // table check has reported them.
        for (std::int32_t n = 1; n <= blocks; ++n) CheckBlock(n);
        summary_.Blocks = blocks;
        reporter_.Line("..Checked " + Counted(summary_.Blocks, "block") + ", " + Counted(summary_.Chunks, "chunk") +
                       ": " + Counted(summary_.Problems, "problem") + " found");
        return summary_;
    }

private:
    void Problem(const std::string& text) {
        ++summary_.Problems;
        reporter_.Line("...." + text);
    }

    void CheckBlockTable() {
        const std::int32_t listed = tape_.ListedBlocks();
        const std::int32_t usable = tape_.BlockCount();
        // With 3 usable blocks, a table listing 4 names block 4 alone, and one listing 6 names
        // blocks 4 to 6.
        if (usable + 1 == listed) {
            Problem("Block table: block " + std::to_string(listed) + " lies outside the tape data");
        } else if (usable != listed) {
            Problem("Block table: blocks " + std::to_string(usable + 1) + " to " + std::to_string(listed) +
                    " lie outside the tape data");
        }
    }

    void CheckBlock(std::int32_t n) {
        const std::span<const std::uint8_t> bytes = tape_.Block(n);
        const TapeBlock block(bytes);
        const std::string name = "Block " + std::to_string(n);
        // A block that reaches the end of the tape data was cut off by the file, any other by its
        // own bounds; the message for an incomplete chunk tells which.
        const bool endsTapeData = bytes.data() + bytes.size() == tape_.Data.data() + tape_.Data.size();
        const std::string pastEnd =
            endsTapeData ? "runs past the end of the tape data" : "runs past the end of the block";

        // A wrong ID does not stop the check: the chunks are still walked, so one damaged byte
        // doesn't hide other problems.
        if (!block.HasBlockId()) {
            Problem(name + ": block ID error");
        }
        const std::optional<std::uint8_t> kind = block.Kind();
        if (!kind) {
            Problem(name + ": ends before its kind byte");
            return;
        }
        const bool header = block.IsHeader();
        if (!header && (*kind == 0 || *kind > kMaxDataBlockChunks)) {
            Problem(name + ": bad kind byte " + Hex(*kind, 2));
        }
        if (header) {
            // A block too short to hold the byte gives no value, and nothing is reported here.
            if (const auto mark = block.ByteAt(kHeaderMarkOffset); mark && *mark != kHeaderChunkMark) {
                Problem(name + ": header chunk starts with " + Hex(*mark, 2) + " instead of 0xFF");
            }
            if (const auto lengthByte = block.ByteAt(kHeaderLengthOffset);
                lengthByte && block.NameLength() && !block.HeaderTagMatches()) {
                Problem(name + ": header tag mismatch (length byte " + std::to_string(*lengthByte) + ", name length " +
                        std::to_string(*block.NameLength()) + ")");
            }
        }

        // Follows the end of the last complete chunk. It starts at the first chunk's place, so a
        // block declaring no chunks still has its leftover bytes counted.
        std::size_t end = kFirstChunkOffset;
        const ChunkWalk walk = WalkChunks(block);
        for (std::size_t k = 0; k < walk.Declared; ++k) {
            ++summary_.Chunks;
            const std::string chunkName = name + ", chunk " + std::to_string(k + 1);
            // The walk can hold fewer chunks than declared, so the index is tested before it is
            // used. The first incomplete chunk is counted and ends the check of the block: with 5
            // declared and the third cut short, 3 chunks are counted and one problem is reported
            // for the cut.
            if (k >= walk.Chunks.size() || !walk.Chunks[k].View.Complete()) {
                Problem(chunkName + ": " + pastEnd);
                return;
            }
            const ChunkCheck& chunk = walk.Chunks[k];
            if (!chunk.CrcMatches()) {
                Problem(chunkName + ": CRC stored " + Hex(*chunk.View.StoredCrc, 4) + ", computed " +
                        Hex(chunk.ComputedCrc, 4));
            }
            if (chunk.ShortBeforeLast) {
                Problem(chunkName + ": " + std::to_string(chunk.View.Length) +
                        " data bytes, but only the last chunk of a block may hold fewer than 256");
            }
            end = chunk.View.End();
        }
        if (header && !block.NameComplete()) {
            Problem(name + ": name runs past the end of the block");
        }
        // Compared before subtracting, as the sizes are unsigned. A block of 270 bytes whose last
        // chunk ends at 268 reports 2 bytes.
        if (bytes.size() > end) {
            Problem(name + ": " + Counted(static_cast<std::int32_t>(bytes.size() - end), "byte") +
                    " after the last chunk");
        }
    }

    const TapeFormat& tape_;
    Reporter& reporter_;
    VerifySummary summary_;
};

}  // namespace

VerifySummary VerifyTape(const TapeFormat& tape, Reporter& reporter) { return Verifier(tape, reporter).Run(); }

std::optional<VerifySummary> VerifyTapeFile(const std::filesystem::path& path, Reporter& reporter) {
    const std::optional<TapeFormat> tape = ReadTape(path, reporter);
    if (!tape) return std::nullopt;
    // Any file reads as a tape (one block of the whole file) for playing;
    // checking one without the signature would only list its bytes as faults.
    if (tape->Data.empty() && !tape->HasSignature) {
        reporter.Line("..Empty file");
        return std::nullopt;
    }
    if (!tape->HasSignature) {
        reporter.Line("..Not a tape file: no signature");
        return std::nullopt;
    }
    return VerifyTape(*tape, reporter);
}

}  // namespace zoka

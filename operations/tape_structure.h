// What the order of a tape's blocks says about blocks that no decoder saw.
// A file on tape is a header block followed by its data blocks, and every
// data block but a file's last is full (16 chunks of 256 bytes). So a
// recording that begins with a data block, a data block after a file's
// last one, and a header with no data (or a file that stops on a full
// block) followed by a stretch long enough for one more block, each mean
// a block went missing.
//
// What it cannot see: a whole file lost between two files with nothing
// but ordinary gaps left in its place, a full data block lost from the
// middle of a file, and a lost block where the gaps of the recording are
// so uneven that a missing block's time does not stand out.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "format/block_check.h"

namespace zoka {

// One block as found on a recording.
struct PlacedBlock {
    enum class Role {
        Unknown,   // failed or unreadable: nothing is assumed about it
        Header,    // a good header block
        FullData,  // a good data block of 16 full chunks: the file may go on
        LastData,  // a good shorter data block: the last of its file
    };
    Role Kind = Role::Unknown;
    std::string Name;  // of a header, printable
    // Seconds from the start of the recording; NaN when not known.
    double Start = std::numeric_limits<double>::quiet_NaN();
    double End = std::numeric_limits<double>::quiet_NaN();
};

// The role of a block whose check is `check`: Unknown unless `good`.
PlacedBlock::Role RoleOf(const BlockCheck& check, bool good);

// A block found between `start` and `end` seconds (NaN when not known),
// with its role and, for a header, its printable name.
PlacedBlock PlaceBlock(const BlockCheck& check, bool good, double start = std::numeric_limits<double>::quiet_NaN(),
                       double end = std::numeric_limits<double>::quiet_NaN());

// A block missing from the recording, where it shows.
struct MissingBlock {
    std::size_t After = 0;  // blocks found before it
    std::string Line;       // the report line, "....After block 3: ..."
};

// The blocks that the order of `blocks` says are missing. `recordingSeconds`
// is the length of the recording (NaN when not known): a header or a full
// data block near its end is followed by nothing only when no block could
// fit in what is left.
std::vector<MissingBlock> FindMissingBlocks(std::span<const PlacedBlock> blocks,
                                            double recordingSeconds = std::numeric_limits<double>::quiet_NaN());

// "1 block missing", "2 blocks missing".
std::string MissingCount(std::size_t count);

}  // namespace zoka

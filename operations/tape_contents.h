// The files on a tape as a user picks one to load: each a header block and
// the data blocks after it, with its size and where it starts and how long
// it lasts in the playback signal at each speed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signal/encoder.h"

namespace zoka {

class TapeFormat;

struct TapeFile {
    std::int32_t Number = 0;  // 1 for the tape's first
    bool HasHeader = false;
    std::string Name;             // the header's name as reports show it; empty without a header
    std::int64_t Bytes = 0;       // the data its data blocks hold (a block that is no tape block holds none)
    std::int32_t FirstBlock = 0;  // 1 for the tape's first block
    std::int32_t Blocks = 0;

    std::int32_t LastBlock() const { return FirstBlock + Blocks - 1; }
};

// Where a file lies in the playback signal, in samples at 44100 a second.
struct FileSpan {
    std::int64_t Start = 0;   // where its header block's gap begins (0 for the tape's first)
    std::int64_t Length = 0;  // up to where the next file starts, or the signal ends
};

class TapeContents {
public:
    // A header block starts a file; every other block (a data block, or a
    // block that is not a tape block) belongs to the file before it, as
    // extraction writes it. Blocks before the first header, on a tape whose
    // start was lost or a file that is no tape, are a file of their own with
    // no header and no name: every block is in exactly one file, so playing
    // from file 1 is always playing the whole tape.
    explicit TapeContents(const TapeFormat& tape);

    const std::vector<TapeFile>& Files() const { return files_; }
    std::int32_t Blocks() const { return static_cast<std::int32_t>(blockSamples_[0].size()); }

    // Where each block starts in the signal at `speed` (its gap included),
    // first block first, and after them where the signal ends: the signal
    // as BuildPlayback writes it, counted without building it.
    std::vector<std::int64_t> BlockStarts(TapeSpeed speed) const;
    FileSpan SpanOf(const TapeFile& file, TapeSpeed speed) const;

    // The file `wanted` names: a number (all digits: "3" is the third file,
    // whatever the files are named, so each file can be reached by its
    // number) or a name as reports show it (the first file of that name).
    // Null when there is none.
    const TapeFile* Find(std::string_view wanted) const;

private:
    std::vector<TapeFile> files_;
    // Samples of each block's signal at Half, Normal and Max speed.
    std::vector<std::int64_t> blockSamples_[3];
};

// "m:ss" of whole seconds of signal, rounded down (where the deck's counter
// stands at that moment) or up (a length: a file is never "0:00" long).
std::string ClockText(std::int64_t samples, bool roundUp = false);

}  // namespace zoka

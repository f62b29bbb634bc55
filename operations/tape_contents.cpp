/*
 * Groups a tape's blocks into files and works out where each file lies in the playback signal. The
 * constructor walks the blocks once, filling the file list and a list of sample counts per block
 * for each of three speeds; later queries read those lists and never go back to the tape.
 * SpeedIndex picks the list for both writing and reading.
 */
#include "operations/tape_contents.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "format/tape_block.h"
#include "format/tape_format.h"
#include "format/wave_file.h"
#include "operations/reporter.h"

namespace zoka {

namespace {

std::size_t SpeedIndex(TapeSpeed speed) {
    switch (speed) {
        case TapeSpeed::Half: return 0;
        case TapeSpeed::Max: return 2;
        case TapeSpeed::Normal: break;
    }
    return 1;
}

// The data bytes of a block that is not a header, counted as extraction
// writes them: its chunks up to the first one cut short, that one's bytes
// included.
std::int64_t DataBytes(const TapeBlock& block) {
    // A chunk cut short still counts for the bytes it has, then ends the sum: 256, 256 and an
    // incomplete 100 give 612.
    std::int64_t bytes = 0;
    for (std::size_t k = 0; k < block.ChunkCount(); ++k) {
        const std::optional<ChunkView> chunk = block.Chunk(k);
        if (!chunk) break;
        bytes += static_cast<std::int64_t>(chunk->Data.size());
        if (!chunk->DataComplete()) break;
    }
    return bytes;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TapeContents::TapeContents(const TapeFormat& tape) {
    const std::int32_t blocks = tape.BlockCount();
    constexpr TapeSpeed kSpeeds[] = {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max};
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const TapeBlock block(tape.Block(n));
        for (const TapeSpeed speed : kSpeeds) {
            blockSamples_[SpeedIndex(speed)].push_back(
                BlockSignalSamples(block.Bytes(), n > 1, CycleLengthsFor(speed)));
        }
        // The first block opens a file even without a header, so files_.back() below has something
        // to refer to. Blocks data, header, data give file 1 with block 1 and file 2 with blocks 2
        // and 3.
        if (block.IsHeader() || files_.empty()) {
            TapeFile file;
            file.Number = static_cast<std::int32_t>(files_.size()) + 1;
            file.FirstBlock = n;
            if (block.IsHeader()) {
                file.HasHeader = true;
                const std::span<const std::uint8_t> name = block.Name();
                file.Name = VisibleText(std::string(name.begin(), name.end()));
            }
            files_.push_back(file);
        }
        TapeFile& file = files_.back();
        ++file.Blocks;
        if (block.HasBlockId() && !block.IsHeader() && block.Kind()) file.Bytes += DataBytes(block);
    }
}

std::vector<std::int64_t> TapeContents::BlockStarts(TapeSpeed speed) const {
    const std::vector<std::int64_t>& samples = blockSamples_[SpeedIndex(speed)];
    std::vector<std::int64_t> starts{0};
    for (const std::int64_t count : samples) starts.push_back(starts.back() + count);
    return starts;
}

// BlockStarts gives one entry more than there are blocks, so the 1-based LastBlock is the index of
// the position just after the file. Blocks of 100, 50 and 70 samples give 0, 100, 150, 220; a file
// of blocks 2 and 3 has Start 100 and Length 120.
FileSpan TapeContents::SpanOf(const TapeFile& file, TapeSpeed speed) const {
    const std::vector<std::int64_t> starts = BlockStarts(speed);
    const auto first = static_cast<std::size_t>(file.FirstBlock - 1);
    const auto end = static_cast<std::size_t>(file.LastBlock());
    return {starts.at(first), starts.at(end) - starts.at(first)};
}

const TapeFile* TapeContents::Find(std::string_view wanted) const {
    if (AllDigits(wanted)) {
        // Past the last file, whatever its length, is no file.
        if (wanted.size() > 9) return nullptr;
        // Nine digits are at most 999999999, which fits an int, so stoi can't overflow.
        const int number = std::stoi(std::string(wanted));
        if (number < 1 || number > static_cast<int>(files_.size())) return nullptr;
        return &files_[static_cast<std::size_t>(number - 1)];
    }
    const auto named = std::find_if(files_.begin(), files_.end(),
                                    [&](const TapeFile& file) { return file.HasHeader && file.Name == wanted; });
    return named == files_.end() ? nullptr : &*named;
}

// A negative count shows as 0:00. At 44100 samples a second, 44101 give 0:02 rounded up and 0:01
// rounded down, while 44100 give 0:01 either way.
std::string ClockText(std::int64_t samples, bool roundUp) {
    const std::int64_t whole = std::max<std::int64_t>(0, samples);
    const std::int64_t seconds = (whole + (roundUp ? kSampleRate - 1 : 0)) / kSampleRate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace zoka

// The robust decoder: finds tape blocks in recordings made through a sound
// card or from a cassette, at any level, offset, polarity, sample rate and
// tape speed, and checks every block against its chunk CRCs.
//
// Each channel is read as a stream. Edges are found with hysteresis around
// levels that follow the signal; the time between two edges is a half
// cycle. A block is a long run of equal half cycles (the lead-in), a pair
// of halves that together last about one and a half lead cycles (the sync),
// then one cycle per bit up to a long pause or the end of the recording.
// Each bit is decided by integrating the signal where a one-bit and a
// zero-bit cycle differ; the edges keep the timing. Cycle lengths start from
// the block's own lead-in and follow the cycles, so no speed is assumed.
// Where a block fails its CRCs its stretch of the recording is read again
// with other settings, and the version with the most good chunks is kept.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/block_check.h"
#include "format/wave_reader.h"

namespace zoka {

struct RecoveredBlock {
    std::vector<std::uint8_t> Bytes;
    BlockCheck Check;
    std::int32_t Channel = 0;               // 0 left (or mono), 1 right
    double StartSeconds = 0;                // where its lead-in begins
    double EndSeconds = 0;                  // just past its last cycle
    double Speed = 0;                       // lead cycle of Normal speed / measured lead cycle
    double FirstFailureSeconds = 0;         // where its first bad chunk begins (failed blocks)
    std::vector<double> ChunkStartSeconds;  // where each chunk read begins, in the order of the chunks
    std::int32_t Passes = 1;                // passes that read it, the first included
    // Of several takes: the one whose version was kept (its times are that
    // take's) and every take whose bytes are in it, counting from 0.
    std::int32_t Take = 0;
    std::vector<std::int32_t> FromTakes;
    // The kind byte and the chunk lengths are not covered by any CRC, so a
    // block is good only when the recording confirms where its structure
    // ends: the count of its cycles gives about as many bytes, or the end
    // mark's lead cycles follow right there.
    std::size_t CountedBytes = 0;
    std::vector<std::size_t> TrailerAfter;  // byte counts after which lead cycles follow

    // Versions of the block declared different lengths for its last chunk
    // and the recording did not tell which is right.
    bool LengthUnsettled = false;

    // The recording shows a block of `length` bytes.
    bool Shows(std::size_t length) const {
        return (CountedBytes + 1 >= length && CountedBytes <= length + 1) ||
               std::find(TrailerAfter.begin(), TrailerAfter.end(), length) != TrailerAfter.end();
    }
    bool LengthConfirmed() const { return !LengthUnsettled && Shows(Check.Length); }
    bool Good() const { return Check.Good() && LengthConfirmed(); }
    // A lead-in was found there, but no byte after it could be read.
    bool Unreadable() const { return Bytes.empty(); }
};

// Counts of cycle lengths in microseconds, in bins of kHistogramBinMicroseconds.
inline constexpr std::size_t kHistogramBins = 400;
inline constexpr double kHistogramBinMicroseconds = 5.0;
using CycleHistogram = std::array<std::uint64_t, kHistogramBins>;

// The level of a recording in a fixed number of equal stretches (columns),
// gathered while it is read: the loudest sample of either channel in each.
inline constexpr std::size_t kEnvelopeColumns = 880;
using LevelEnvelope = std::array<float, kEnvelopeColumns>;

// Takes `left` and `right` (empty for mono), frames from `first` on of a
// recording of `frames` frames, into `envelope`.
void GatherEnvelope(std::span<const float> left, std::span<const float> right, std::uint64_t first,
                    std::uint64_t frames, LevelEnvelope& envelope);

struct RecoveredTape {
    std::vector<RecoveredBlock> Blocks;  // in the order of the recording
    CycleHistogram Histogram{};          // lead-in and data cycles of every block found
    LevelEnvelope Envelope{};            // of the whole recording, as the first pass read it
    std::uint64_t SamplesRead = 0;       // over all channels and passes

    std::int32_t GoodBlocks() const;
    bool AllGood() const { return !Blocks.empty() && GoodBlocks() == static_cast<std::int32_t>(Blocks.size()); }
};

// Decodes every channel of `reader` and keeps, block by block, the best
// version. `maxPasses` limits the settings tried (1: the first pass only).
// Every block whose lead-in was found is in the result: one that could not
// be read at all has no bytes.
RecoveredTape RecoverBlocks(WaveReader& reader, std::size_t maxPasses = SIZE_MAX);

}  // namespace zoka

// One operation of the deck's transport: a wave file joined with a tape
// file. Play encodes the tape's blocks into the signal (TapeToWave); decode
// turns a recording back into blocks (WaveToTape).
#pragma once

#include <cstdint>
#include <string>

#include "tape/deck_services.h"
#include "tape/tape_format.h"
#include "tape/wave_format.h"

namespace zoka {

// Cycle lengths in samples at 44100 samples per second.
struct CycleLengths {
    std::int32_t Lead, Sync, Zero, One;
};
CycleLengths CycleLengthsFor(TapeSpeed speed);
const char* SpeedLine(TapeSpeed speed);

inline constexpr std::int32_t kLeadCycles = 5000;
inline constexpr std::int32_t kGapSamples = 100000;
inline constexpr std::int32_t kEndLeadCycles = 4;
// 3 + 16 chunks of 259 bytes: the largest block the decoder gathers.
inline constexpr std::int32_t kMaxGatheredBlock = 4147;

// Samples of one block's signal when every bit is a 0-bit: the size of the
// encoder's buffer.
std::int64_t WorstCaseBlockSamples(const CycleLengths& lengths, std::int64_t bytes, bool withGap);

class Conversion : public WaveFormat {
public:
    TapeFormat Tape;

    // Play: prepares the output wave file and reads the tape file.
    Conversion(const std::string& tapeFileName, const std::string& waveFileName, std::int32_t sampleRate,
               std::int16_t blockAlign, std::int16_t channels);
    // Record: prepares the output wave file; empty tape header.
    Conversion(const std::string& waveFileName, std::int32_t sampleRate, std::int16_t blockAlign,
               std::int16_t channels);
    // Decode: reads the recording; empty tape header.
    explicit Conversion(const std::string& wavePath);

    void TapeToWave();
    void WaveToTape();

    // Builds one block's signal in Samples (SamplePos and DataLength end at
    // its length), with the gap before it when `withGap`. The cycle lengths
    // are those of the last SetSpeed.
    void EncodeBlock(std::span<const std::uint8_t> block, bool withGap);
};

}  // namespace zoka

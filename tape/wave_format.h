// The WAV file that carries the tape signal: a 44-byte RIFF header and
// 8-bit unsigned samples, 128 being the centre line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "format/plain_file.h"

namespace zoka {

inline constexpr std::size_t kWaveHeaderSize = 44;
inline constexpr std::int32_t kSampleRate = 44100;

using WaveHeader = std::array<std::uint8_t, kWaveHeaderSize>;

class WaveFormat {
public:
    std::string WaveName;
    bool Valid = false;
    WaveHeader Header{};
    std::unique_ptr<std::uint8_t[]> Samples;
    std::int32_t SamplePos = 0;
    std::int32_t DataLength = 0;
    std::int32_t LeadLength = 0;
    std::int32_t SyncLength = 0;
    std::int32_t ZeroLength = 0;
    std::int32_t OneLength = 0;
    std::int32_t HighLevel = 151;
    std::int32_t LowLevel = 104;
    PlainFile FileHandle;

    // Prepares an output file in memory; touches no file, reports nothing.
    WaveFormat(const std::string& fileName, std::int32_t sampleRate, std::int16_t blockAlign,
               std::int16_t channels);
    // Reads the whole file at `path`: every byte after the first 44 is a sample.
    explicit WaveFormat(const std::string& path);

    // Creates TempDir + WaveName and writes the provisional header.
    void CreateOutput();
    // Appends the first DataLength bytes of Samples; false on a write error.
    bool AppendSamples();
    // Writes the final sizes and closes the file; on success reports and
    // hands the file to the player. False (nothing reported) on a write error.
    bool FinishOutput();
    void SetPlayerFile();
    void SetSpeed(std::int32_t lead, std::int32_t sync, std::int32_t zero, std::int32_t one,
                  const std::string& line);
    void EmitCycle(std::int32_t length);
};

// Header fields as little-endian numbers.
std::uint32_t HeaderValue32(const WaveHeader& header, std::size_t offset);
std::uint16_t HeaderValue16(const WaveHeader& header, std::size_t offset);

}  // namespace zoka

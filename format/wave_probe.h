// A look at a WAV file's RIFF header, for front ends that want to tell the
// user what a file holds before they hand it to the decoder.
#pragma once

#include <cstdint>
#include <string>

namespace zoka {

struct WaveProbe {
    bool IsRiffWave = false;      // "RIFF" ... "WAVE" with a "fmt " chunk
    std::uint16_t FormatTag = 0;  // 1: PCM, 3: float, 0xFFFE: extensible
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BitsPerSample = 0;
    bool Opened = false;  // the file could be opened for reading
    std::string Problem;  // why the file could not be probed
};

WaveProbe ProbeWaveFile(const std::string& path);

// "8-bit mono PCM at 44100 samples per second" and the like.
std::string DescribeWaveFormat(const WaveProbe& probe);

// True for what the deck records: 8-bit mono PCM at 44100 samples per second.
bool IsDeckRecordingFormat(const WaveProbe& probe);

}  // namespace zoka

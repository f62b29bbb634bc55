/*
 * Finds out what kind of sound a WAV file holds without reading its samples. ProbeWaveFile walks
 * the chunks until it meets the format chunk, and fills in either the format fields or Problem.
 * The other two functions work on that result alone, so they need no file and accept a failed
 * probe.
 */
#include "format/wave_probe.h"
#include "format/little_endian.h"
#include "format/native_file.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "format/plain_file.h"

namespace zoka {

namespace {

std::string FormatName(std::uint16_t tag) {
    switch (tag) {
        case 1: return "PCM";
        case 3: return "floating-point";
        case 0xFFFE: return "extensible";
        default: return "format " + std::to_string(tag);
    }
}

}  // namespace

WaveProbe ProbeWaveFile(const std::string& path) {
    WaveProbe probe;
    PlainFile file = PlainFile::OpenRead(PathFromUtf8(path));
    if (!file.IsOpen()) {
        probe.Problem = "Can't open " + path + ": " + std::strerror(errno);
        return probe;
    }
    // Stays true for a file that turns out not to be WAVE, which tells that case from one that
    // could not be opened.
    probe.Opened = true;
    std::array<std::uint8_t, 12> riff{};
    if (!file.Read(riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        probe.Problem = "not a RIFF WAVE file";
        return probe;
    }
    // Walk the chunks up to "fmt ".
    std::int64_t offset = 12;
    const std::int64_t length = file.Length();
    // A chunk header needs 8 bytes. If the length is unknown, -1, the loop doesn't run and the
    // probe ends as having no format chunk.
    while (offset + 8 <= length) {
        std::array<std::uint8_t, 8> chunk{};
        if (!file.Seek(offset) || !file.Read(chunk)) break;
        const std::uint32_t size = LoadLe32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            std::array<std::uint8_t, 16> format{};
            // The read carries on right behind the chunk header, so no seek is needed. Chunks
            // longer than 16 bytes are accepted and their extra fields ignored.
            if (size < format.size() || !file.Read(format)) break;
            probe.IsRiffWave = true;
            probe.FormatTag = LoadLe16(format.data());
            probe.Channels = LoadLe16(format.data() + 2);
            probe.SampleRate = LoadLe32(format.data() + 4);
            probe.BitsPerSample = LoadLe16(format.data() + 14);
            return probe;
        }
        // Chunks of odd size are followed by a padding byte: size 5 moves on by 14. The 64-bit sum
        // can't wrap for a size near 4 GB, and each step is at least 8, so the walk ends.
        offset += 8 + std::int64_t{size} + (size & 1);
    }
    probe.Problem = "a RIFF WAVE file without a format chunk";
    return probe;
}

std::string DescribeWaveFormat(const WaveProbe& probe) {
    if (!probe.IsRiffWave) return probe.Problem;
    std::string channels = probe.Channels == 1   ? "mono"
                           : probe.Channels == 2 ? "stereo"
                                                 : std::to_string(probe.Channels) + "-channel";
    return std::to_string(probe.BitsPerSample) + "-bit " + channels + " " + FormatName(probe.FormatTag) + " at " +
           std::to_string(probe.SampleRate) + " samples per second";
}

// The match is exact: 8-bit mono at 44100 tagged as extensible is refused, because its tag is
// 0xFFFE and not 1.
bool IsDeckRecordingFormat(const WaveProbe& probe) {
    return probe.IsRiffWave && probe.FormatTag == 1 && probe.Channels == 1 && probe.SampleRate == 44100 &&
           probe.BitsPerSample == 8;
}

}  // namespace zoka

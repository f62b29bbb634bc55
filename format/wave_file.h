// The WAV file that carries the tape signal: a 44-byte RIFF header and
// 8-bit unsigned samples, 128 being the centre line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "format/plain_file.h"

namespace zoka {

inline constexpr std::size_t kWaveHeaderSize = 44;
inline constexpr std::int32_t kSampleRate = 44100;

using WaveHeader = std::array<std::uint8_t, kWaveHeaderSize>;

// A PCM header with both sizes 0, as written before the samples.
WaveHeader MakeWaveHeader(std::int32_t sampleRate, std::int16_t blockAlign, std::int16_t channels);
// Enters the sizes for `dataBytes` bytes of samples.
void SetWaveDataSize(WaveHeader& header, std::uint32_t dataBytes);

// Header fields as little-endian numbers.
std::uint32_t HeaderValue32(const WaveHeader& header, std::size_t offset);
std::uint16_t HeaderValue16(const WaveHeader& header, std::size_t offset);

// Writes a WAV file: the header as a placeholder, the samples as they come,
// then the header again with the final sizes.
class WaveFileWriter {
public:
    // Creates (replaces) `path` and writes the placeholder header; IsOpen()
    // tells whether both worked.
    WaveFileWriter(const std::filesystem::path& path, const WaveHeader& header);

    bool IsOpen() const { return open_; }
    bool Append(std::span<const std::uint8_t> samples);
    // Writes the final sizes and closes; false if anything was not written.
    bool Finish();
    // Closes as it is (a header-only file that something else fills).
    bool Close() { return file_.Close() && open_; }
    // Why the file could not be created or written, as the system says it.
    std::string Problem() const { return file_.Problem(); }
    // Closes a file that is to be thrown away.
    void Abandon() {
        file_.Close();
        open_ = false;
    }

private:
    PlainFile file_;
    WaveHeader header_;
    bool open_ = false;
};

}  // namespace zoka

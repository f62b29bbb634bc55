// Reads the samples of any PCM WAV file a sound card or an editor writes:
// 8, 16, 24 or 32-bit integer and 32-bit float, mono or stereo, 8000 to
// 192000 samples per second. Samples are read in runs of frames, from a
// file or from memory, so a recording never has to be held whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/plain_file.h"

namespace zoka {

enum class SampleEncoding { Unsigned8, Signed16, Signed24, Signed32, Float32 };

inline constexpr std::uint32_t kMinReadableRate = 8000;
inline constexpr std::uint32_t kMaxReadableRate = 192000;

struct WaveLayout {
    SampleEncoding Encoding = SampleEncoding::Unsigned8;
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint16_t BlockAlign = 0;  // bytes per frame
    std::uint64_t DataOffset = 0;  // of the first frame, from the start of the file
    std::uint64_t Frames = 0;      // whole frames in the data chunk

    // "16-bit stereo PCM at 48000 samples per second" and the like.
    std::string Description() const;
    double Seconds() const { return SampleRate == 0 ? 0.0 : static_cast<double>(Frames) / SampleRate; }
};

class WaveReader {
public:
    // Reads the header of the file at `path`; the file stays open for Read.
    static WaveReader OpenFile(const std::string& path);
    // Reads from `bytes`, which must outlive the reader.
    static WaveReader FromMemory(std::span<const std::uint8_t> bytes);
    // A temporary would be gone before the first read.
    static WaveReader FromMemory(std::vector<std::uint8_t>&& bytes) = delete;

    WaveReader(WaveReader&&) noexcept = default;
    WaveReader& operator=(WaveReader&&) noexcept = default;

    bool Valid() const { return valid_; }
    // Why the file can't be read, in words for the user.
    const std::string& Problem() const { return problem_; }
    const WaveLayout& Layout() const { return layout_; }

    // Reads frames from `firstFrame` on into `left` and, for a stereo file,
    // `right`, as values from -1 to 1 (float samples as they are, anything
    // not finite as 0). Reads as many frames as the shorter span holds
    // (`left` alone for mono) and the file has; returns that count.
    std::size_t Read(std::uint64_t firstFrame, std::span<float> left, std::span<float> right = {});

private:
    WaveReader() = default;
    void ParseHeader();
    bool Refuse(std::string problem);
    std::size_t ReadBytes(std::uint64_t offset, std::span<std::uint8_t> bytes);
    std::uint64_t SourceSize();

    PlainFile file_;
    std::span<const std::uint8_t> memory_;
    bool fromMemory_ = false;
    bool valid_ = false;
    std::string problem_;
    WaveLayout layout_;
    std::vector<std::uint8_t> raw_;
};

}  // namespace zoka

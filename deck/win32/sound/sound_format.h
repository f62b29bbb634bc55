// The samples of a run on the Windows sound device, as a wave file's header
// gives them: 8 or 16 bits, one or two channels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zoka {

struct SoundFormat {
    int Bits = 8;
    int Channels = 1;
    std::uint32_t Rate = 44100;

    std::size_t FrameBytes() const { return static_cast<std::size_t>(Bits / 8 * Channels); }
    std::size_t BytesPerSecond() const { return Rate * FrameBytes(); }
    // The byte silence is made of: the centre of unsigned 8-bit samples,
    // zero for signed 16-bit ones.
    std::uint8_t Silence() const { return Bits == 8 ? 0x80 : 0; }
    // The deck meters and counts only its own format.
    bool IsDeckFormat() const { return Bits == 8 && Channels == 1; }
};

}  // namespace zoka

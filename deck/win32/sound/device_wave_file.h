// The wave files of the Windows sound device: the one Open reads (its
// header gives the format of playing and of recording, its samples are
// played) and the one Save writes, whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "deck/win32/sound/sound_format.h"
#include "format/wave_file.h"

namespace zoka {

struct DeviceWave {
    WaveHeader Header{};  // the 44 bytes of the file, sizes as they were
    SoundFormat Format;
    std::vector<std::uint8_t> Samples;  // whole frames only
};

// Reads the wave file named by UTF-8 `fileName`. Throws SoundDeviceError
// when it can't be read, or is not a canonical PCM wave file of 8 or 16
// bits and one or two channels.
DeviceWave ReadDeviceWave(const std::string& fileName);

// Writes `header`, its sizes set for `samples`, then the samples to the
// file named by `fileName`: into a file beside it that is renamed onto it
// when complete, so a failure leaves the file as it was. Throws
// SoundDeviceError with the system's reason on failure.
void SaveDeviceWave(const std::string& fileName, WaveHeader header, std::span<const std::uint8_t> samples);

}  // namespace zoka

/*
 * Loads a wave file for playing and writes a recording back to disk. Reading checks the fixed
 * 44-byte header first, takes the sample format from it, and only then sizes and reads the sample
 * data, so a bad header never decides an allocation. Saving goes through a partial file that
 * replaces the target as the last step. Failures found here are thrown as SoundDeviceError with
 * the file's name in the text.
 */
#include "deck/win32/sound/device_wave_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "deck/core/transport_device.h"
#include "format/native_file.h"
#include "format/plain_file.h"
#include "operations/temp_result.h"

namespace zoka {

namespace {

bool HasTag(const WaveHeader& header, std::size_t offset, const char* tag) {
    return std::memcmp(header.data() + offset, tag, 4) == 0;
}

// The format of a canonical PCM wave header; false when it is none the
// device plays.
bool FormatOf(const WaveHeader& header, SoundFormat& format) {
    // The tags are looked for at fixed offsets, so "data" must follow a 16-byte "fmt " chunk
    // directly; a file with another chunk between them is refused. The value 1 at offset 20 marks
    // PCM.
    if (!HasTag(header, 0, "RIFF") || !HasTag(header, 8, "WAVE") || !HasTag(header, 12, "fmt ") ||
        !HasTag(header, 36, "data") || HeaderValue16(header, 20) != 1) {
        return false;
    }
    const int channels = HeaderValue16(header, 22);
    const std::uint32_t rate = HeaderValue32(header, 24);
    const int bits = HeaderValue16(header, 34);
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || (bits != 8 && bits != 16)) return false;
    // Set only once every check has passed, so a refused header leaves the caller's format as it
    // was.
    format = {bits, channels, rate};
    return true;
}

[[noreturn]] void CantOpen(const std::string& fileName, const std::string& why) {
    throw SoundDeviceError("The sound device can't open the file \"" + fileName + "\": " + why);
}

}  // namespace

DeviceWave ReadDeviceWave(const std::string& fileName) {
    if (fileName.empty()) CantOpen(fileName, "no file is named");
    PlainFile file = PlainFile::OpenRead(PathFromUtf8(fileName));
    if (!file.IsOpen()) CantOpen(fileName, file.Problem());
    const std::int64_t fileLength = file.Length();
    if (fileLength < 0) CantOpen(fileName, file.Problem());

    DeviceWave wave;
    // The order matters: the length check comes before the read, and the fields are looked at only
    // when the whole header has arrived.
    if (fileLength < static_cast<std::int64_t>(kWaveHeaderSize) || !file.Read(wave.Header) ||
        !FormatOf(wave.Header, wave.Format)) {
        // Tells a failed read, reported with the system's reason, from a file that was read well
        // but has the wrong format.
        if (file.Failed()) CantOpen(fileName, file.Problem());
        throw SoundDeviceError("The file \"" + fileName +
                               "\" is not a wave file that the sound device can play or record "
                               "(PCM, 8 or 16 bits, one or two channels).");
    }
    // A header whose size is wrong (a recording that was cut off) plays
    // what the file holds.
    std::int64_t length =
        std::min<std::int64_t>(HeaderValue32(wave.Header, 40), fileLength - static_cast<std::int64_t>(kWaveHeaderSize));
    // Drops a partial frame at the end. With 16-bit stereo a frame is 4 bytes, so 1003 bytes
    // become 1000.
    length -= length % static_cast<std::int64_t>(wave.Format.FrameBytes());
    wave.Samples.resize(static_cast<std::size_t>(length));
    if (!file.Read(wave.Samples)) CantOpen(fileName, file.Problem());
    return wave;
}

void SaveDeviceWave(const std::string& fileName, WaveHeader header, std::span<const std::uint8_t> samples) {
    const auto fail = [&](const std::string& why) {
        throw SoundDeviceError("The sound device can't save the recording to \"" + fileName + "\": " + why);
    };
    if (fileName.empty()) fail("no file is named");
    const std::filesystem::path target = PathFromUtf8(fileName);
    const std::filesystem::path partial = PartialPathBeside(target);
    // The header is this function's own copy, so the caller's sizes stay as they were.
    SetWaveDataSize(header, static_cast<std::uint32_t>(samples.size()));
    PlainFile file = PlainFile::Create(partial);
    const bool written = file.IsOpen() && file.Write(header) && file.Write(samples);
    // Closing flushes: a full disk shows up here at the latest.
    if (!file.Close() || !written) {
        // The reason is fetched before the partial file is deleted. Close stands first in the
        // condition, so it runs even after a failed write.
        const std::string problem = file.Problem();
        DeleteFileQuietly(partial);
        fail(problem);
    }
    std::error_code error;
    // Up to here the target has not been touched; this is the one step that changes it.
    if (!RenameOnto(partial, target, error)) fail(SystemProblem(error));
}

}  // namespace zoka

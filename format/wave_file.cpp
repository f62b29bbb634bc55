/*
 * Builds WAV headers and writes WAV files whose length is not known in advance. The constructor
 * writes the given header, Append adds samples at the end, and Finish takes the sizes from the
 * file's length and overwrites the header. open_ is true only while all steps have succeeded; once
 * it drops, Append and Finish return false.
 */
#include "format/wave_file.h"

#include <cstring>

#include "format/little_endian.h"

namespace zoka {

namespace {

void PutTag(WaveHeader& header, std::size_t offset, const char (&tag)[5]) {
    std::memcpy(header.data() + offset, tag, 4);
}

}  // namespace

WaveHeader MakeWaveHeader(std::int32_t sampleRate, std::int16_t blockAlign, std::int16_t channels) {
    WaveHeader header{};
    PutTag(header, 0, "RIFF");
    // 36 is the header less its first 8 bytes, the same value that SetWaveDataSize enters for no
    // samples.
    StoreLe32(header.data() + 4, 36);
    PutTag(header, 8, "WAVE");
    PutTag(header, 12, "fmt ");
    StoreLe32(header.data() + 16, 16);
    StoreLe16(header.data() + 20, 1);
    StoreLe16(header.data() + 22, static_cast<std::uint16_t>(channels));
    StoreLe32(header.data() + 24, static_cast<std::uint32_t>(sampleRate));
    StoreLe32(header.data() + 28, static_cast<std::uint32_t>(sampleRate) * static_cast<std::uint16_t>(blockAlign));
    StoreLe16(header.data() + 32, static_cast<std::uint16_t>(blockAlign));
    // blockAlign covers one sample of each channel: 4 bytes in 2 channels are 16 bits. The test
    // avoids a division by zero.
    const int bitsPerSample = channels > 0 ? (blockAlign / channels) * 8 : 0;
    StoreLe16(header.data() + 34, static_cast<std::uint16_t>(bitsPerSample));
    PutTag(header, 36, "data");
    StoreLe32(header.data() + 40, 0);
    return header;
}

void SetWaveDataSize(WaveHeader& header, std::uint32_t dataBytes) {
    // The RIFF size leaves out its own tag and size field: 44100 data bytes give 44136 here and
    // 44100 at offset 40.
    StoreLe32(header.data() + 4, static_cast<std::uint32_t>(dataBytes + kWaveHeaderSize - 8));
    StoreLe32(header.data() + 40, dataBytes);
}

std::uint32_t HeaderValue32(const WaveHeader& header, std::size_t offset) { return LoadLe32(header.data() + offset); }

std::uint16_t HeaderValue16(const WaveHeader& header, std::size_t offset) { return LoadLe16(header.data() + offset); }

WaveFileWriter::WaveFileWriter(const std::filesystem::path& path, const WaveHeader& header)
    : file_(PlainFile::Create(path)), header_(header) {
    open_ = file_.IsOpen() && file_.Write(header_);
    if (!open_) file_.Close();
}

bool WaveFileWriter::Append(std::span<const std::uint8_t> samples) {
    // Seeking each time keeps samples from overwriting anything if the position has moved.
    if (!open_ || file_.SeekEnd() < 0 || !file_.Write(samples)) {
        file_.Close();
        open_ = false;
        return false;
    }
    return true;
}

bool WaveFileWriter::Finish() {
    if (!open_) return false;
    const std::int64_t length = file_.SeekEnd();
    // A file shorter than its header would make the data size below negative.
    bool written = length >= static_cast<std::int64_t>(kWaveHeaderSize);
    if (written) {
        SetWaveDataSize(header_, static_cast<std::uint32_t>(length - static_cast<std::int64_t>(kWaveHeaderSize)));
        written = file_.Seek(0) && file_.Write(header_);
    }
    // Closing flushes: a full disk shows up here at the latest.
    written = file_.Close() && written;
    open_ = false;
    return written;
}

}  // namespace zoka

/*
 * Loads a WAV recording into memory, or writes one out in stages. For output, the four-argument
 * constructor fills only Header, with sizes for no samples; CreateOutput then writes it to a
 * temporary file, AppendSamples adds DataLength bytes of Samples at the end, and FinishOutput
 * measures the file and rewrites the header. They share FileHandle, so the calls must come in that
 * order. EmitCycle fills Samples at SamplePos and leaves DataLength to its caller. A failed read
 * or write reports an error and leaves Valid false.
 */
#include "tape/wave_format.h"
#include "format/little_endian.h"

#include <cstring>

#include "tape/deck_services.h"

namespace zoka {

namespace {

void Put32(WaveHeader& header, std::size_t offset, std::uint32_t value) {
    StoreLe32(header.data() + offset, value);
}

void Put16(WaveHeader& header, std::size_t offset, std::uint16_t value) {
    StoreLe16(header.data() + offset, value);
}

// The array type takes exactly four characters and the terminator, and the terminator is not
// copied.
void PutTag(WaveHeader& header, std::size_t offset, const char (&tag)[5]) {
    std::memcpy(header.data() + offset, tag, 4);
}

}  // namespace

std::uint32_t HeaderValue32(const WaveHeader& header, std::size_t offset) {
    return LoadLe32(header.data() + offset);
}

std::uint16_t HeaderValue16(const WaveHeader& header, std::size_t offset) {
    return LoadLe16(header.data() + offset);
}

WaveFormat::WaveFormat(const std::string& fileName, std::int32_t sampleRate, std::int16_t blockAlign,
                       std::int16_t channels)
    : WaveName(fileName), Valid(true) {
    PutTag(Header, 0, "RIFF");
    // No samples yet: the RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36.
    Put32(Header, 4, 36);
    PutTag(Header, 8, "WAVE");
    PutTag(Header, 12, "fmt ");
    Put32(Header, 16, 16);
    Put16(Header, 20, 1);
    Put16(Header, 22, static_cast<std::uint16_t>(channels));
    Put32(Header, 24, static_cast<std::uint32_t>(sampleRate));
    Put32(Header, 28, static_cast<std::uint32_t>(sampleRate) * static_cast<std::uint16_t>(blockAlign));
    Put16(Header, 32, static_cast<std::uint16_t>(blockAlign));
    // Zero channels must not reach the division. One channel with blockAlign 1 gives 8 bits, two
    // with blockAlign 4 give 16.
    const int bitsPerSample = channels > 0 ? (blockAlign / channels) * 8 : 0;
    Put16(Header, 34, static_cast<std::uint16_t>(bitsPerSample));
    PutTag(Header, 36, "data");
    Put32(Header, 40, 0);
}

WaveFormat::WaveFormat(const std::string& path) {
    PlainFile file = PlainFile::OpenRead(path);
    // A file that did not open gets length -1, so the check below refuses it too.
    const std::int64_t length = file.IsOpen() ? file.Length() : -1;
    // Shorter than a header, or too long for the 32-bit sample count: not a
    // recording this program can hold.
    if (length < static_cast<std::int64_t>(kWaveHeaderSize) ||
        length - static_cast<std::int64_t>(kWaveHeaderSize) > INT32_MAX) {
        ReportError(kCantReadWave);
        return;
    }
    const auto count = static_cast<std::size_t>(length - static_cast<std::int64_t>(kWaveHeaderSize));
    Samples = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    // Order matters: the first read takes the 44 header bytes and leaves the file at the samples.
    if (!file.Read(Header) || !file.Read(std::span(Samples.get(), count))) {
        Samples.reset();
        ReportError(kCantReadWave);
        return;
    }
    DataLength = static_cast<std::int32_t>(count);
    Valid = true;
    file.Close();
}

void WaveFormat::CreateOutput() {
    const std::string path = TempFilePath(WaveName);
    Deck().SetTempWaveFile(path);
    FileHandle = PlainFile::Create(path);
    if (!FileHandle.IsOpen() || !FileHandle.Write(Header)) {
        FileHandle.Close();
        Valid = false;
        ReportError(kCantCreateWave);
        return;
    }
    ReportLine("....RIFF header written");
    Valid = true;
}

bool WaveFormat::AppendSamples() {
    if (FileHandle.SeekEnd() < 0 ||
        !FileHandle.Write(std::span(Samples.get(), static_cast<std::size_t>(DataLength)))) {
        FileHandle.Close();
        Valid = false;
        ReportError(kCantCreateWave);
        return false;
    }
    return true;
}

bool WaveFormat::FinishOutput() {
    const std::int64_t length = FileHandle.SeekEnd();
    bool written = length >= static_cast<std::int64_t>(kWaveHeaderSize);
    if (written) {
        // With 1000 samples the file has 1044 bytes, so these become 1036 and 1000.
        Put32(Header, 4, static_cast<std::uint32_t>(length - 8));
        Put32(Header, 40, static_cast<std::uint32_t>(length - static_cast<std::int64_t>(kWaveHeaderSize)));
        written = FileHandle.Seek(0) && FileHandle.Write(Header);
    }
    // Closing flushes: a full disk shows up here at the latest.
    written = FileHandle.Close() && written;
    if (!written) {
        Valid = false;
        ReportError(kCantCreateWave);
        return false;
    }
    ReportLine("..Audio built");
    ReportLine(kProcessComplete);
    SetPlayerFile();
    return true;
}

void WaveFormat::SetPlayerFile() { Deck().SetPlayerFileName(TempFilePath(WaveName)); }

void WaveFormat::SetSpeed(std::int32_t lead, std::int32_t sync, std::int32_t zero, std::int32_t one,
                          const std::string& line) {
    LeadLength = lead;
    SyncLength = sync;
    ZeroLength = zero;
    OneLength = one;
    ReportLine(line);
}

// Writes one cycle, high half first; an odd length gives the extra sample to the low half, as 25
// gives 12 and 13. Samples must have room for length bytes from SamplePos.
void WaveFormat::EmitCycle(std::int32_t length) {
    const std::int32_t high = length / 2;
    std::memset(Samples.get() + SamplePos, HighLevel, static_cast<std::size_t>(high));
    std::memset(Samples.get() + SamplePos + high, LowLevel, static_cast<std::size_t>(length - high));
    SamplePos += length;
}

}  // namespace zoka

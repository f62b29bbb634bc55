/*
 * Turns a WAV header into a WaveLayout and then serves runs of frames as float samples. OpenFile
 * and FromMemory both end in ParseHeader, which either fills layout_ and sets valid_ or leaves a
 * reason in problem_ through Refuse. Read uses that layout to find the bytes, fetches them into
 * raw_ and has Deinterleave convert them with the SampleAt variant for the encoding. ReadBytes and
 * SourceSize hide whether the bytes come from a file or from memory, so the parsing and converting
 * code is the same for both.
 */
#include "format/wave_reader.h"
#include "format/little_endian.h"
#include "format/native_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace zoka {

namespace {

// "RIFF", a 32-bit size that is not checked here, and "WAVE".
constexpr std::size_t kRiffHeaderSize = 12;
// A four-character id and the 32-bit little-endian size of the body that follows.
constexpr std::size_t kChunkHeaderSize = 8;
// Up to and including the bits per sample, the last field that plain PCM needs.
constexpr std::size_t kPlainFormatSize = 16;
// Up to the end of the sub-format GUID, which fills bytes 24 to 39.
constexpr std::size_t kExtensibleFormatSize = 40;
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// Float samples beyond this are clamped, so that no filter meets a value it
// can't hold.
constexpr float kFloatLimit = 8.0F;

// The part of the extensible format's sub-format GUID after its first two
// bytes, which hold the plain format tag.
constexpr std::array<std::uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Only used in the refusal message. Tags 1 and 3 are handled before this is called, and an
// extensible tag has been replaced by its sub-format by then.
std::string CompressedFormatName(std::uint16_t tag) {
    switch (tag) {
        case 2: return "format 2 (Microsoft ADPCM)";
        case 6: return "format 6 (A-law)";
        case 7: return "format 7 (mu-law)";
        case 0x11: return "format 17 (IMA ADPCM)";
        case 0x55: return "format 85 (MPEG layer 3)";
        default: return "format " + std::to_string(tag);
    }
}

// One sample at `p` as a value from -1 to 1.
template <SampleEncoding E>
float SampleAt(const std::uint8_t* p) {
    if constexpr (E == SampleEncoding::Unsigned8) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // 0.9921875.
        return (static_cast<float>(p[0]) - 128.0F) * (1.0F / 128.0F);
    } else if constexpr (E == SampleEncoding::Signed16) {
        return static_cast<float>(static_cast<std::int16_t>(LoadLe16(p))) * (1.0F / 32768.0F);
    } else if constexpr (E == SampleEncoding::Signed24) {
        const std::uint32_t raw = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
        // The shift up puts bit 23 in the sign bit and the arithmetic shift down copies it: bytes
        // FF FF FF give 0x00FFFFFF, then 0xFFFFFF00, which is -256, and finally -1.
        const auto value = static_cast<std::int32_t>(raw << 8) >> 8;  // sign from bit 23
        return static_cast<float>(value) * (1.0F / 8388608.0F);
    } else if constexpr (E == SampleEncoding::Signed32) {
        return static_cast<float>(static_cast<std::int32_t>(LoadLe32(p))) * (1.0F / 2147483648.0F);
    } else {
        const float value = std::bit_cast<float>(LoadLe32(p));
        // This has to come before the clamp, which would let a NaN through because every
        // comparison with it is false. Infinities become 0 too, not the limit.
        if (!std::isfinite(value)) return 0.0F;
        return std::clamp(value, -kFloatLimit, kFloatLimit);
    }
}

// The encoding is a template argument, so it is chosen once per run of frames and not tested for
// each sample. A null `right` means mono; otherwise the right sample starts `sampleBytes` after
// the left one in each frame.
template <SampleEncoding E>
void Deinterleave(const std::uint8_t* raw, std::size_t frames, std::size_t frameBytes, std::size_t sampleBytes,
                  float* left, float* right) {
    if (right == nullptr) {
        for (std::size_t i = 0; i < frames; ++i) left[i] = SampleAt<E>(raw + i * frameBytes);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = SampleAt<E>(raw + i * frameBytes);
        right[i] = SampleAt<E>(raw + i * frameBytes + sampleBytes);
    }
}

const char* EncodingName(SampleEncoding encoding) {
    return encoding == SampleEncoding::Float32 ? "floating-point" : "PCM";
}

}  // namespace

std::string WaveLayout::Description() const {
    const std::string channels = Channels == 1   ? "mono"
                                 : Channels == 2 ? "stereo"
                                                 : std::to_string(Channels) + "-channel";
    return std::to_string(BitsPerSample) + "-bit " + channels + " " + EncodingName(Encoding) + " at " +
           std::to_string(SampleRate) + " samples per second";
}

// Hands back a reader even when the file can't be opened or parsed, so callers must ask Valid()
// before they use the layout.
WaveReader WaveReader::OpenFile(const std::string& path) {
    WaveReader reader;
    reader.file_ = PlainFile::OpenRead(PathFromUtf8(path));
    if (!reader.file_.IsOpen()) {
        reader.Refuse("can't open " + path);
        return reader;
    }
    reader.ParseHeader();
    return reader;
}

// Keeps only a view of the bytes and copies nothing; fromMemory_ must be set before ParseHeader,
// which already reads through ReadBytes.
WaveReader WaveReader::FromMemory(std::span<const std::uint8_t> bytes) {
    WaveReader reader;
    reader.memory_ = bytes;
    reader.fromMemory_ = true;
    reader.ParseHeader();
    return reader;
}

// A refusal can come after layout_.Encoding has been set, so the layout means something only while
// valid_ is true.
bool WaveReader::Refuse(std::string problem) {
    valid_ = false;
    problem_ = std::move(problem);
    return false;
}

// A length that can't be found counts as 0, so ParseHeader looks at no chunks and refuses the
// file.
std::uint64_t WaveReader::SourceSize() {
    if (fromMemory_) return memory_.size();
    const std::int64_t length = file_.Length();
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

// Returns how many bytes were copied, which is less than asked for at the end of the source and 0
// beyond it. A short count is not reported as an error: callers compare it with what they need.
// Every call gives its own offset, so no position carries over from one read to the next.
std::size_t WaveReader::ReadBytes(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (fromMemory_) {
        if (offset >= memory_.size()) return 0;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), memory_.size() - offset));
        std::memcpy(bytes.data(), memory_.data() + offset, count);
        return count;
    }
    if (!file_.Seek(static_cast<std::int64_t>(offset))) return 0;
    std::size_t total = 0;
    // One ReadSome may deliver less than the space offered, so keep asking until the span is full
    // or nothing more comes.
    while (total < bytes.size()) {
        const std::size_t got = file_.ReadSome(bytes.subspan(total));
        if (got == 0) break;
        total += got;
    }
    return total;
}

// Walks the chunks first and judges the format afterwards, so "fmt " and "data" may come in either
// order. layout_ gets its sizes and valid_ is set only after every check has passed.
void WaveReader::ParseHeader() {
    const std::uint64_t size = SourceSize();
    std::array<std::uint8_t, kRiffHeaderSize> riff{};
    if (ReadBytes(0, riff) != riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        Refuse("not a RIFF WAVE file");
        return;
    }

    std::array<std::uint8_t, kExtensibleFormatSize> format{};
    std::uint32_t formatSize = 0;
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t offset = kRiffHeaderSize;
    // Ends as soon as both chunks are known, so whatever follows them is not read. Each turn moves
    // on by at least the 8 header bytes, so even chunks of size 0 can't keep it going.
    while (offset + kChunkHeaderSize <= size && !(haveFormat && haveData)) {
        std::array<std::uint8_t, kChunkHeaderSize> chunk{};
        if (ReadBytes(offset, chunk) != chunk.size()) break;
        const std::uint32_t chunkSize = LoadLe32(chunk.data() + 4);
        const std::uint64_t body = offset + kChunkHeaderSize;
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && !haveFormat) {
            formatSize = chunkSize;
            // A longer format chunk is cut to the 40 bytes used here, and a shorter one leaves
            // zeros behind it. formatSize keeps the declared size, which the length checks below
            // rely on.
            const std::size_t wanted = std::min<std::size_t>(chunkSize, format.size());
            if (ReadBytes(body, std::span(format.data(), wanted)) != wanted) break;
            haveFormat = true;
        } else if (std::memcmp(chunk.data(), "data", 4) == 0 && !haveData) {
            haveData = true;
            dataOffset = body;
            // A size of 0 or one past the end is what a recorder that was
            // cut off leaves behind: the samples run to the end of the file.
            dataSize = chunkSize == 0 || chunkSize > size - body ? size - body : chunkSize;
        }
        // Chunk bodies are padded to an even length and the size doesn't count the pad byte: a
        // body of 5 bytes at offset 20 puts the next chunk at 26. The sum is in 64 bits, so a size
        // near 4 GiB can't wrap it back to an earlier offset.
        offset = body + chunkSize + (chunkSize & 1U);
    }
    if (!haveFormat) {
        Refuse("a RIFF WAVE file without a format chunk");
        return;
    }
    if (formatSize < kPlainFormatSize) {
        Refuse("a format chunk of " + std::to_string(formatSize) + " bytes, too short to describe the samples");
        return;
    }
    if (!haveData) {
        Refuse("a RIFF WAVE file without a data chunk");
        return;
    }

    // The fields are little-endian. Bytes 8 to 11, the average bytes per second, are passed over
    // and have no say in whether the file is accepted.
    std::uint16_t tag = LoadLe16(format.data());
    const std::uint16_t channels = LoadLe16(format.data() + 2);
    const std::uint32_t rate = LoadLe32(format.data() + 4);
    const std::uint16_t blockAlign = LoadLe16(format.data() + 12);
    const std::uint16_t bits = LoadLe16(format.data() + 14);
    if (tag == kTagExtensible) {
        if (formatSize < kExtensibleFormatSize) {
            Refuse("an extensible format chunk of " + std::to_string(formatSize) +
                   " bytes, too short to name its format");
            return;
        }
        // The first two bytes of the GUID are the real format tag. The other 14 must match too, or
        // those two bytes could belong to an unrelated GUID that happens to start with 1 or 3.
        const std::uint16_t subTag = LoadLe16(format.data() + 24);
        if (!std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), format.begin() + 26) ||
            (subTag != kTagPcm && subTag != kTagFloat)) {
            Refuse("an extensible WAVE file whose samples are neither PCM nor floating-point");
            return;
        }
        // From here on an extensible file is treated like a plain one with the same tag.
        tag = subTag;
    }

    const std::string readable = ": only 8, 16, 24 and 32-bit PCM and 32-bit floating-point samples can be read";
    if (tag == kTagPcm) {
        switch (bits) {
            case 8: layout_.Encoding = SampleEncoding::Unsigned8; break;
            case 16: layout_.Encoding = SampleEncoding::Signed16; break;
            case 24: layout_.Encoding = SampleEncoding::Signed24; break;
            case 32: layout_.Encoding = SampleEncoding::Signed32; break;
            default: Refuse(std::to_string(bits) + "-bit PCM" + readable); return;
        }
    } else if (tag == kTagFloat) {
        if (bits != 32) {
            Refuse(std::to_string(bits) + "-bit floating-point" + readable);
            return;
        }
        layout_.Encoding = SampleEncoding::Float32;
    } else {
        Refuse("compressed " + CompressedFormatName(tag) + readable);
        return;
    }
    if (channels != 1 && channels != 2) {
        Refuse(std::to_string(channels) + " channels: only mono and stereo files can be read");
        return;
    }
    if (rate < kMinReadableRate || rate > kMaxReadableRate) {
        Refuse(std::to_string(rate) + " samples per second: only " + std::to_string(kMinReadableRate) + " to " +
               std::to_string(kMaxReadableRate) + " can be read");
        return;
    }
    // Read steps by the block align and finds the right sample by the sample size, so the two must
    // agree: stereo 24-bit needs 2 * 3 = 6. As there is at least one channel of at least 8 bits,
    // this also rules out a division by 0 below.
    if (blockAlign != channels * (bits / 8)) {
        Refuse("a block align of " + std::to_string(blockAlign) + " bytes, which does not fit " +
               std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits");
        return;
    }

    layout_.Channels = channels;
    layout_.SampleRate = rate;
    layout_.BitsPerSample = bits;
    layout_.BlockAlign = blockAlign;
    layout_.DataOffset = dataOffset;
    // Rounds down, so a frame cut off at the end is dropped: 1001 bytes of 4-byte frames make 250
    // frames.
    layout_.Frames = dataSize / blockAlign;
    valid_ = true;
}

// Each call stands alone, so frames can be read in any order. raw_ is shared by all calls on one
// reader, so two of them must not run at once.
std::size_t WaveReader::Read(std::uint64_t firstFrame, std::span<float> left, std::span<float> right) {
    if (!valid_ || firstFrame >= layout_.Frames) return 0;
    const bool stereo = layout_.Channels == 2;
    // For a stereo file a missing `right` is an empty span, which makes the count 0 and nothing is
    // read.
    std::size_t wanted = stereo ? std::min(left.size(), right.size()) : left.size();
    // The limit is taken in 64 bits before narrowing: with 1000 frames, a read of 257 from frame
    // 900 gives 100.
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, layout_.Frames - firstFrame));
    if (wanted == 0) return 0;

    const std::size_t frameBytes = layout_.BlockAlign;
    raw_.resize(wanted * frameBytes);
    // The source may give less than the header promised, for instance when the file has shrunk
    // since. Dividing leaves only whole frames, and only those are converted and counted.
    const std::size_t got =
        ReadBytes(layout_.DataOffset + firstFrame * frameBytes, std::span(raw_.data(), raw_.size())) / frameBytes;
    const std::size_t sampleBytes = layout_.BitsPerSample / 8U;
    // For a mono file `right` is left untouched, even if the caller passed one.
    float* const rightOut = stereo ? right.data() : nullptr;
    switch (layout_.Encoding) {
        case SampleEncoding::Unsigned8:
            Deinterleave<SampleEncoding::Unsigned8>(raw_.data(), got, frameBytes, sampleBytes, left.data(), rightOut);
            break;
        case SampleEncoding::Signed16:
            Deinterleave<SampleEncoding::Signed16>(raw_.data(), got, frameBytes, sampleBytes, left.data(), rightOut);
            break;
        case SampleEncoding::Signed24:
            Deinterleave<SampleEncoding::Signed24>(raw_.data(), got, frameBytes, sampleBytes, left.data(), rightOut);
            break;
        case SampleEncoding::Signed32:
            Deinterleave<SampleEncoding::Signed32>(raw_.data(), got, frameBytes, sampleBytes, left.data(), rightOut);
            break;
        case SampleEncoding::Float32:
            Deinterleave<SampleEncoding::Float32>(raw_.data(), got, frameBytes, sampleBytes, left.data(), rightOut);
            break;
    }
    return got;
}

}  // namespace zoka

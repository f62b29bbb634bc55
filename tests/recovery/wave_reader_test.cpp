// The WAV reader of the robust decoder: every PCM layout it accepts, the
// files it refuses and why, and the chunk walk.
#include "format/wave_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/degradation.h"
#include "support/temp_tree.h"

namespace zoka {
namespace {

using test::Bytes;
using test::SampleFormat;

// Stores the low byte first, as RIFF fields are laid out, so 0x4000 becomes 00 40. It overwrites
// in place and checks no bounds: `bytes` must already reach past `at` + 1.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    // Byte i takes bits 8i to 8i + 7, so the lowest byte comes first whatever the byte order of
    // the host.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The length comes from strlen, so the terminator is not copied. A chunk id must therefore spell
// out its four characters, the space in "fmt " included.
void Append(Bytes& bytes, const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text)); }

void Append32(Bytes& bytes, std::uint32_t value) {
    // The room has to exist before Put32 can write into it, since Put32 never grows the vector.
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

// A RIFF WAVE file of the given chunks, each id and body.
Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes file;
    Append(file, "RIFF");
    // The RIFF size is not known yet. Zero holds its place at offset 4 until every chunk has been
    // appended.
    Append32(file, 0);
    Append(file, "WAVE");
    for (const auto& [id, body] : chunks) {
        Append(file, id);
        // The declared size is that of the body alone and leaves out the padding byte added below.
        Append32(file, static_cast<std::uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
        // RIFF chunks start at even offsets, so an odd body gets one byte more. A body of 5 bytes
        // takes 8 + 5 + 1 = 14 bytes of the file.
        if (body.size() % 2 == 1) file.push_back(0);
    }
    // The RIFF size counts what follows the id and the size field itself, hence the 8 bytes taken
    // off.
    Put32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    return file;
}

// Builds the 16-byte body of a format chunk. The block align is passed in rather than derived, so
// that the refusal cases can give one that contradicts the channels and bits.
Bytes FormatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  std::uint16_t blockAlign) {
    Bytes body(16);
    Put16(body, 0, tag);
    Put16(body, 2, channels);
    Put32(body, 4, rate);
    // Bytes per second follow from the block align given, even a contradictory one: 44100 frames
    // of 2 bytes make 88200.
    Put32(body, 8, rate * blockAlign);
    Put16(body, 12, blockAlign);
    Put16(body, 14, bits);
    return body;
}

Bytes PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    // Whole bytes per sample times channels: 16-bit stereo gives 2 * 2 = 4. The division drops a
    // remainder, so 12 bits would count as one byte; the 12-bit case calls FormatChunk itself with
    // a block align of 2.
    return FormatChunk(1, channels, rate, bits, static_cast<std::uint16_t>(channels * (bits / 8)));
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format `subTag`.
Bytes ExtensibleFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t subTag) {
    Bytes body = FormatChunk(0xFFFE, channels, rate, bits, static_cast<std::uint16_t>(channels * (bits / 8)));
    // The basic 16 bytes, a 2-byte size field and 22 extra bytes make 40. The resize fills the new
    // part with zeros before the fields are set.
    body.resize(40);
    Put16(body, 16, 22);    // extra bytes
    Put16(body, 18, bits);  // valid bits
    // The speaker mask: front left and front right (1 + 2) for stereo, front centre (4) for mono.
    Put32(body, 20, channels == 2 ? 3 : 4);
    Put16(body, 24, subTag);
    const std::uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The sub-format takes 16 bytes from offset 24. The tag fills the first two and these 14 the
    // rest, up to the end of the body at 40.
    std::memcpy(body.data() + 26, tail, sizeof tail);
    return body;
}

// Reads every frame of `reader`.
std::pair<std::vector<float>, std::vector<float>> ReadAll(WaveReader& reader) {
    const auto frames = static_cast<std::size_t>(reader.Layout().Frames);
    std::vector<float> left(frames), right(frames);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function has to return one.
    EXPECT_EQ(reader.Read(0, left, right), frames);
    return {left, right};
}

struct FormatCase {
    const char* name;
    SampleFormat format;
    bool stereo;
    std::uint16_t bits;
    const char* description;
};

class WaveReaderFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveReaderFormatTest, ReadsEverySampleExactly) {
    const FormatCase& c = GetParam();
    // Values every format holds exactly.
    const std::vector<double> left{0.0, 0.5, -0.5, 0.25, -1.0, 0.75, -0.0078125};
    // 0.0078125 is 1/128, a single step of an 8-bit sample. The lists hold -1.0 but not +1.0,
    // since the integer formats end one step below it.
    const std::vector<double> right{0.125, -0.25, 0.0078125, -0.75, 0.5, -1.0, 0.0};
    // An empty span for the right channel asks for a mono file.
    const Bytes file =
        test::WaveFileOf(left, c.stereo ? std::span<const double>(right) : std::span<const double>(), 48000, c.format);
    WaveReader reader = WaveReader::FromMemory(file);
    ASSERT_TRUE(reader.Valid()) << reader.Problem();
    const WaveLayout& layout = reader.Layout();
    EXPECT_EQ(layout.Channels, c.stereo ? 2 : 1);
    EXPECT_EQ(layout.SampleRate, 48000u);
    EXPECT_EQ(layout.BitsPerSample, c.bits);
    EXPECT_EQ(layout.Frames, left.size());
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header come before the
    // first sample.
    EXPECT_EQ(layout.DataOffset, 44u);
    EXPECT_EQ(layout.Description(), c.description);

    const auto [readLeft, readRight] = ReadAll(reader);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Exact comparison is sound here: each value is a small multiple of 1/128, which float
        // holds without rounding.
        EXPECT_EQ(readLeft[i], static_cast<float>(left[i])) << "frame " << i;
        if (c.stereo) {
            EXPECT_EQ(readRight[i], static_cast<float>(right[i])) << "frame " << i;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Layouts, WaveReaderFormatTest,
    ::testing::Values(
        FormatCase{"u8mono", SampleFormat::Unsigned8, false, 8, "8-bit mono PCM at 48000 samples per second"},
        FormatCase{"u8stereo", SampleFormat::Unsigned8, true, 8, "8-bit stereo PCM at 48000 samples per second"},
        FormatCase{"s16mono", SampleFormat::Signed16, false, 16, "16-bit mono PCM at 48000 samples per second"},
        FormatCase{"s16stereo", SampleFormat::Signed16, true, 16, "16-bit stereo PCM at 48000 samples per second"},
        FormatCase{"s24mono", SampleFormat::Signed24, false, 24, "24-bit mono PCM at 48000 samples per second"},
        FormatCase{"s24stereo", SampleFormat::Signed24, true, 24, "24-bit stereo PCM at 48000 samples per second"},
        FormatCase{"s32stereo", SampleFormat::Signed32, true, 32, "32-bit stereo PCM at 48000 samples per second"},
        FormatCase{"floatmono", SampleFormat::Float32, false, 32,
                   "32-bit mono floating-point at 48000 samples per second"},
        FormatCase{"floatstereo", SampleFormat::Float32, true, 32,
                   "32-bit stereo floating-point at 48000 samples per second"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(WaveReader, ReadsExtensibleFormats) {
    Bytes pcm24(6);
    // Two stereo frames: (+0.5, -0.5), (-1, 0).
    const std::uint8_t frames[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    // Two frames of two channels at 3 bytes make 12 bytes, low byte first: 00 00 40 is 0x400000,
    // and 0x400000 / 0x800000 = 0.5.
    pcm24.assign(std::begin(frames), std::end(frames));
    const Bytes pcmFile = Riff({{"fmt ", ExtensibleFormat(2, 96000, 24, 1)}, {"data", pcm24}});
    WaveReader reader = WaveReader::FromMemory(pcmFile);
    ASSERT_TRUE(reader.Valid()) << reader.Problem();
    // The encoding has to come from the sub-format, as the format tag itself only says extensible.
    EXPECT_EQ(reader.Layout().Encoding, SampleEncoding::Signed24);
    auto [left, right] = ReadAll(reader);
    EXPECT_EQ(left, (std::vector<float>{0.5F, -1.0F}));
    EXPECT_EQ(right, (std::vector<float>{-0.5F, 0.0F}));

    Bytes floats(8);
    const float values[] = {0.25F, -0.75F};
    // Copies the floats as the host stores them, which matches the file's layout on a
    // little-endian host.
    std::memcpy(floats.data(), values, sizeof values);
    const Bytes floatFile = Riff({{"fmt ", ExtensibleFormat(1, 8000, 32, 3)}, {"data", floats}});
    WaveReader floatReader = WaveReader::FromMemory(floatFile);
    ASSERT_TRUE(floatReader.Valid()) << floatReader.Problem();
    EXPECT_EQ(floatReader.Layout().Encoding, SampleEncoding::Float32);
    EXPECT_EQ(ReadAll(floatReader).first, (std::vector<float>{0.25F, -0.75F}));
}

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* problem;
};

class WaveReaderRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The whole message is compared, so rewording a reason in the reader means changing the case here
// too. A refused reader must also stay usable: Read returns 0 frames although the buffers have
// room for 8.
TEST_P(WaveReaderRefusalTest, RefusesWithAClearReason) {
    const RefusalCase& c = GetParam();
    WaveReader reader = WaveReader::FromMemory(c.file);
    EXPECT_FALSE(reader.Valid());
    EXPECT_EQ(reader.Problem(), c.problem);
    std::vector<float> samples(8);
    EXPECT_EQ(reader.Read(0, samples, samples), 0u);
}

// Cuts the file but leaves its size fields as they were. At 30 bytes, the format chunk still
// declares 16 bytes from offset 20, and only 10 of them are there.
Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, WaveReaderRefusalTest,
    ::testing::Values(
        RefusalCase{"empty", {}, "not a RIFF WAVE file"},
        RefusalCase{"notRiff", Bytes(100, 'x'), "not a RIFF WAVE file"},
        RefusalCase{"noFormat", Riff({{"data", Bytes(8)}}), "a RIFF WAVE file without a format chunk"},
        RefusalCase{"noData", Riff({{"fmt ", PcmFormat(1, 44100, 16)}}), "a RIFF WAVE file without a data chunk"},
        RefusalCase{"shortFormat", Riff({{"fmt ", Bytes(14)}, {"data", Bytes(8)}}),
                    "a format chunk of 14 bytes, too short to describe the samples"},
        RefusalCase{"cutInFormat", Truncated(Riff({{"fmt ", PcmFormat(1, 44100, 16)}}), 30),
                    "a RIFF WAVE file without a format chunk"},
        RefusalCase{"pcm12", Riff({{"fmt ", FormatChunk(1, 1, 44100, 12, 2)}, {"data", Bytes(8)}}),
                    "12-bit PCM: only 8, 16, 24 and 32-bit PCM and 32-bit floating-point samples can be read"},
        RefusalCase{"float64", Riff({{"fmt ", FormatChunk(3, 1, 44100, 64, 8)}, {"data", Bytes(8)}}),
                    "64-bit floating-point: only 8, 16, 24 and 32-bit PCM and 32-bit floating-point samples can be "
                    "read"},
        RefusalCase{"adpcm", Riff({{"fmt ", FormatChunk(2, 1, 44100, 4, 256)}, {"data", Bytes(8)}}),
                    "compressed format 2 (Microsoft ADPCM): only 8, 16, 24 and 32-bit PCM and 32-bit "
                    "floating-point samples can be read"},
        RefusalCase{"threeChannels", Riff({{"fmt ", PcmFormat(3, 44100, 16)}, {"data", Bytes(12)}}),
                    "3 channels: only mono and stereo files can be read"},
        RefusalCase{"tooSlow", Riff({{"fmt ", PcmFormat(1, 7999, 16)}, {"data", Bytes(8)}}),
                    "7999 samples per second: only 8000 to 192000 can be read"},
        RefusalCase{"tooFast", Riff({{"fmt ", PcmFormat(2, 192001, 16)}, {"data", Bytes(8)}}),
                    "192001 samples per second: only 8000 to 192000 can be read"},
        RefusalCase{"blockAlign", Riff({{"fmt ", FormatChunk(1, 2, 44100, 16, 2)}, {"data", Bytes(8)}}),
                    "a block align of 2 bytes, which does not fit 2 channel(s) of 16 bits"},
        RefusalCase{"extensibleShort", Riff({{"fmt ", FormatChunk(0xFFFE, 1, 44100, 16, 2)}, {"data", Bytes(8)}}),
                    "an extensible format chunk of 16 bytes, too short to name its format"},
        RefusalCase{"extensibleOther", Riff({{"fmt ", ExtensibleFormat(1, 44100, 16, 2)}, {"data", Bytes(8)}}),
                    "an extensible WAVE file whose samples are neither PCM nor floating-point"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(WaveReader, WalksPastOtherChunksAndTheirPadding) {
    Bytes samples(6);
    // As 16-bit samples, 0x4000 is 16384 / 32768 = 0.5, 0xC000 is -0.5 and 0x2000 is 0.25.
    Put16(samples, 0, 0x4000);
    Put16(samples, 2, 0xC000);
    Put16(samples, 4, 0x2000);
    // An odd-sized chunk before the format chunk, one between it and the data.
    const Bytes file = Riff({{"LIST", Bytes(5, 'a')},
                             {"fmt ", PcmFormat(1, 22050, 16)},
                             {"fact", Bytes(4)},
                             {"data", samples},
                             {"LIST", Bytes(3)}});
    WaveReader reader = WaveReader::FromMemory(file);
    ASSERT_TRUE(reader.Valid()) << reader.Problem();
    // The RIFF header, the LIST chunk with its padding byte (8 + 5 + 1), the format chunk (8 +
    // 16), the fact chunk (8 + 4) and the data chunk's header. A walk that ignored the padding
    // would look for "fmt " one byte too early.
    EXPECT_EQ(reader.Layout().DataOffset, 12u + 14 + 24 + 12 + 8);
    // Exactly three samples: the LIST chunk after the data must not be read as sound.
    EXPECT_EQ(ReadAll(reader).first, (std::vector<float>{0.5F, -0.5F, 0.25F}));
}

TEST(WaveReader, DataSizeZeroOrPastTheEndRunsToTheEndOfTheFile) {
    Bytes file = Riff({{"fmt ", PcmFormat(2, 44100, 16)}, {"data", Bytes(14, 0)}});  // 3 frames and 2 bytes
    // The size field is the 4 bytes just before the 14-byte body, which is even and so has no
    // padding after it: 58 - 14 - 4 = 40.
    const std::size_t sizeField = file.size() - 14 - 4;
    // The largest value also catches an end position computed in 32 bits, which would wrap around
    // to before the data.
    for (const std::uint32_t declared : {0u, 1000u, 0xFFFFFFFFu}) {
        Put32(file, sizeField, declared);
        WaveReader reader = WaveReader::FromMemory(file);
        ASSERT_TRUE(reader.Valid()) << declared;
        EXPECT_EQ(reader.Layout().Frames, 3u) << declared;  // the partial frame is dropped
    }
    // A size that fits within the file is honoured: 8 bytes are 2 frames of 4, though more bytes
    // follow.
    Put32(file, sizeField, 8);
    EXPECT_EQ(WaveReader::FromMemory(file).Layout().Frames, 2u);
}

TEST(WaveReader, FloatSamplesThatAreNotFiniteReadAsZeroAndHugeOnesAreClamped) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30F,
                            3.0F};
    Bytes data(sizeof values);
    std::memcpy(data.data(), values, sizeof values);
    const Bytes file = Riff({{"fmt ", FormatChunk(3, 1, 44100, 32, 4)}, {"data", data}});
    WaveReader reader = WaveReader::FromMemory(file);
    ASSERT_TRUE(reader.Valid());
    // Infinity becomes 0, not the limit. Finite values are held to a magnitude of 8, so -1e30
    // gives -8, while 3.0 passes unchanged although it lies beyond full scale.
    EXPECT_EQ(ReadAll(reader).first, (std::vector<float>{0.0F, 0.0F, -8.0F, 3.0F}));
}

TEST(WaveReader, ReadsAFileInPiecesFromAnyFrame) {
    std::vector<double> left(1000), right(1000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01 * static_cast<double>(i)) * 0.9;
        // The right channel mirrors the left, so swapped channels would show up in the comparison.
        right[i] = -left[i];
    }
    const Bytes file = test::WaveFileOf(left, right, 44100, SampleFormat::Signed16);
    test::TempTree tree;
    test::WriteFile(tree / "x.wav", file);
    WaveReader fromFile = WaveReader::OpenFile((tree / "x.wav").string());
    WaveReader fromMemory = WaveReader::FromMemory(file);
    ASSERT_TRUE(fromFile.Valid());
    // The reference is the same 16-bit file read whole from memory, not the sines, which were
    // rounded when written. That lets the pieces be compared exactly.
    const auto [wholeLeft, wholeRight] = ReadAll(fromMemory);

    std::vector<float> pieceLeft(300), pieceRight(300);
    for (std::uint64_t first : {0u, 1u, 699u, 950u}) {
        const std::size_t got = fromFile.Read(first, pieceLeft, pieceRight);
        // The buffers set how much is read, and the end of the file cuts it short: from 699 all
        // 300 frames fit, from 950 only 50 are left.
        ASSERT_EQ(got, std::min<std::size_t>(300, 1000 - first));
        for (std::size_t i = 0; i < got; ++i) {
            ASSERT_EQ(pieceLeft[i], wholeLeft[first + i]);
            ASSERT_EQ(pieceRight[i], wholeRight[first + i]);
        }
    }
    // Starting right after the last frame is no error and simply yields nothing.
    EXPECT_EQ(fromFile.Read(1000, pieceLeft, pieceRight), 0u);
    // A file that can't be opened still gives a reader, whose Problem names the path as it was
    // passed in.
    EXPECT_EQ(WaveReader::OpenFile((tree / "missing.wav").string()).Problem(),
              "can't open " + (tree / "missing.wav").string());
}

}  // namespace
}  // namespace zoka

// The recovery's picture on Windows: the shapes painted with GDI where the
// layout puts them, in its colours, and "Save as..." writing the SVG
// writer's text or a PNG of the picture.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "deck/win32/recovery_picture.h"
#include "operations/timeline_layout.h"
#include "operations/timeline_svg.h"

namespace zoka {
namespace {

// Builds one fixed timeline, lays it out, and checks the painted pixels and the saved files
// against that layout. Expected positions and colours come from the layout's own shapes, found by
// class and sampled with one pixel lookup. The PNG check relies on a small decoder that verifies
// the container, checksums and row format, so its pixels can be compared with a fresh drawing.
// Each test gets its own folder, with a subfolder handed to the save as its temporary place.
RecoveryTimeline SomeTimeline() {
    RecoveryTimeline timeline;
    timeline.Seconds = 20;
    for (std::size_t i = 0; i < timeline.Envelope.size(); ++i) timeline.Envelope[i] = i % 7 == 0 ? 0.1f : 0.8f;
    timeline.Histogram[64] = 5000;
    timeline.Histogram[100] = 300;
    timeline.Speeds = {1.0, 1.0};
    TimelineBlock good;
    good.Kind = TimelineBlock::Result::Good;
    good.Number = 1;
    good.Start = 1;
    good.End = 7;
    good.Description = "block 1: good";
    TimelineBlock failed;
    failed.Kind = TimelineBlock::Result::Failed;
    failed.Number = 2;
    failed.Start = 9;
    failed.End = 17;
    // The two chunk lists run in parallel: index 1 starts at 12 and is the failed one, ending
    // where index 2 starts, at 15.
    failed.ChunkStarts = {9, 12, 15};
    failed.ChunkFailed = {false, true, false};
    failed.Description = "block 2: chunk 2 fails";
    timeline.Blocks = {good, failed};
    return timeline;
}

// Matches the whole class text and returns the first such shape in layout order. The reference
// points into the layout, which must outlive it. A missing class throws, which fails the test
// instead of sampling a wrong place.
const TimelineShape& ShapeOfClass(const TimelineLayout& layout, const std::string& cls) {
    for (const TimelineShape& shape : layout.Shapes) {
        if (shape.Class == cls) return shape;
    }
    throw std::runtime_error("no shape of class " + cls);
}

// Rows run from the top with three bytes a pixel, and fractions are cut off. In a picture 1000
// wide, (10.7, 2.9) reads pixel 10 of row 2, at byte 3 * (2 * 1000 + 10) = 6030. The point must
// lie inside the picture.
Rgb PixelAt(const TimelinePicture& picture, double x, double y) {
    const std::size_t at =
        3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) + static_cast<std::size_t>(x));
    return {picture.Rgb[at], picture.Rgb[at + 1], picture.Rgb[at + 2]};
}

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// can't be opened reads as empty.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG lengths, sizes and checksums, and zlib's Adler-32, put the highest byte first: 00 00 03 E8
// is 1000. Four bytes must be readable.
std::uint32_t BigEndian(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// The CRC-32 that PNG uses, worked out bit by bit from the lowest bit, with the register inverted
// before and after.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG of 8-bit RGB rows, unfiltered, in stored deflate blocks, read back
// with every CRC and the Adler-32 checked; fails the test otherwise.
TimelinePicture DecodePng(const std::vector<std::uint8_t>& file) {
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The checks here are EXPECT ones because gtest's ASSERT macros return without a value, which
    // this function can't do.
    EXPECT_TRUE(file.size() > 8 && std::equal(std::begin(signature), std::end(signature), file.begin()));
    TimelinePicture picture;
    std::vector<std::uint8_t> zlib;
    bool ended = false;
    // A chunk has 12 bytes besides its data: length, type and CRC, four each. A chunk reaching
    // past the file stops the walk, and the missing IEND then fails the test.
    for (std::size_t at = 8; at + 12 <= file.size() && !ended;) {
        const std::uint32_t length = BigEndian(&file[at]);
        if (at + 12 + length > file.size()) break;
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const std::uint8_t* data = &file[at + 8];
        // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
        // type on.
        EXPECT_EQ(BigEndian(data + length), Crc32(&file[at + 4], 4 + length)) << type;
        if (type == "IHDR") {
            picture.Width = static_cast<int>(BigEndian(data));
            picture.Height = static_cast<int>(BigEndian(data + 4));
            EXPECT_EQ(data[8], 8);  // bits a channel
            EXPECT_EQ(data[9], 2);  // RGB
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so they are joined before any
            // of it is read.
            zlib.insert(zlib.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    // A zlib stream has at least a two-byte header and a four-byte Adler-32.
    EXPECT_GE(zlib.size(), 6u);
    // The header's two bytes, read as one number, must divide by 31: 78 01 is 30721, or 31 * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    std::vector<std::uint8_t> raw;
    std::size_t at = 2;
    for (bool last = false; !last && at + 5 <= zlib.size();) {
        // Bit 0 marks the last block, and bits 1 and 2 give its type, zero for stored. The length
        // follows in two bytes, lowest first, then its complement, making a five-byte block
        // header.
        last = (zlib[at] & 1) != 0;
        EXPECT_EQ(zlib[at] & 6, 0) << "not a stored block";
        const std::size_t length = zlib[at + 1] | (zlib[at + 2] << 8);
        EXPECT_EQ(length ^ 0xFFFF, static_cast<std::size_t>(zlib[at + 3] | (zlib[at + 4] << 8)));
        raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
                   zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
        at += 5 + length;
    }
    // Adler-32 runs over the unpacked bytes. A single byte 01 gives a = 2 and b = 2, so the stream
    // would end in 00 02 00 02.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // Only the checksum may follow the last block; leftover bytes fail here.
    EXPECT_EQ(at + 4, zlib.size());
    if (at + 4 <= zlib.size()) {
        EXPECT_EQ(BigEndian(&zlib[at]), (b << 16) | a);
    }
    // Each row starts with a filter byte: a width of 1000 takes 3001 bytes.
    const std::size_t row = 1 + 3 * static_cast<std::size_t>(picture.Width);
    EXPECT_EQ(raw.size(), row * static_cast<std::size_t>(picture.Height));
    // Slicing rows from data of the wrong size could run past its end, so the picture goes back
    // without pixels. Callers must check for that before sampling.
    if (raw.size() != row * static_cast<std::size_t>(picture.Height)) return picture;
    for (int y = 0; y < picture.Height; ++y) {
        const auto from = raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row);
        EXPECT_EQ(*from, 0) << "row " << y << " is filtered";
        picture.Rgb.insert(picture.Rgb.end(), from + 1, from + static_cast<std::ptrdiff_t>(row));
    }
    return picture;
}

class RecoveryPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("zoka-picture-test-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(folder_ / "temp");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(RecoveryPictureTest, PaintsEachBlockInItsColourWhereTheLayoutPutsIt) {
    const TimelineLayout layout = LayOutTimeline(SomeTimeline(), "TAKE.WAV");
    const TimelinePicture picture = DrawTimeline(layout);
    // The size checks are ASSERT ones because the pixel lookups below index by them.
    ASSERT_EQ(picture.Width, 1000);
    ASSERT_EQ(picture.Height, static_cast<int>(layout.Height));
    ASSERT_EQ(picture.Rgb.size(), 3u * 1000u * static_cast<std::size_t>(picture.Height));

    const TimelineShape& good = ShapeOfClass(layout, "block good");
    const Rgb goodColour = *ParseColour(good.Fill);
    EXPECT_EQ(goodColour, (Rgb{0x3a, 0x9a, 0x3a}));
    EXPECT_EQ(PixelAt(picture, good.X + good.Width / 2, good.Y + good.Height / 2), goodColour);
    // Not beyond its end: the gap before the failed block is white.
    EXPECT_EQ(PixelAt(picture, good.X + good.Width + 10, good.Y + good.Height / 2), (Rgb{255, 255, 255}));

    const TimelineShape& failed = ShapeOfClass(layout, "block failed");
    const TimelineShape& failedChunk = ShapeOfClass(layout, "chunk failed");
    const double y = failed.Y + failed.Height / 2;
    // The failed chunk (12 s to 15 s) in its red, the chunk before it in the failed block's pink.
    EXPECT_EQ(PixelAt(picture, failedChunk.X + failedChunk.Width / 2, y), *ParseColour(failedChunk.Fill));
    EXPECT_EQ(PixelAt(picture, failed.X + 10, y), *ParseColour(failed.Fill));
    // Were the two colours equal, the two checks above would pass even with the chunk left
    // unpainted.
    EXPECT_NE(*ParseColour(failedChunk.Fill), *ParseColour(failed.Fill));

    // The histogram's tallest bar reaches the top of its box.
    const TimelineShape* tallest = nullptr;
    for (const TimelineShape& shape : layout.Shapes) {
        if (shape.Class == "cycles" && (tallest == nullptr || shape.Height > tallest->Height)) tallest = &shape;
    }
    ASSERT_NE(tallest, nullptr);
    // Sampled just inside the bar's left edge and slightly below its top, so a bar drawn too short
    // shows the background here.
    EXPECT_EQ(PixelAt(picture, tallest->X + 0.5, tallest->Y + 3), *ParseColour(tallest->Fill));
}

TEST_F(RecoveryPictureTest, SavesTheSvgWritersTextAndAPngOfThePicture) {
    const TimelineLayout layout = LayOutTimeline(SomeTimeline(), "TAKE.WAV");
    std::string problem;
    const std::filesystem::path svg = folder_ / "picture.svg";
    ASSERT_TRUE(SaveTimeline(layout, folder_ / "temp", svg, problem)) << problem;
    const std::vector<std::uint8_t> svgBytes = ReadAll(svg);
    // The save sees only the layout, while the expected text is made from the timeline itself, so
    // both ways must agree to the byte.
    EXPECT_EQ(std::string(svgBytes.begin(), svgBytes.end()), TimelineSvg(SomeTimeline(), "TAKE.WAV"));

    // The upper-case extension must still select PNG; the decoder's signature check would fail on
    // SVG text.
    const std::filesystem::path png = folder_ / "picture.PNG";
    ASSERT_TRUE(SaveTimeline(layout, folder_ / "temp", png, problem)) << problem;
    const TimelinePicture decoded = DecodePng(ReadAll(png));
    const TimelinePicture drawn = DrawTimeline(layout);
    EXPECT_EQ(decoded.Width, drawn.Width);
    EXPECT_EQ(decoded.Height, drawn.Height);
    EXPECT_TRUE(decoded.Rgb == drawn.Rgb);
    const TimelineShape& good = ShapeOfClass(layout, "block good");
    // A failed decode leaves no pixels to sample, and its own checks have already failed the test.
    if (!decoded.Rgb.empty()) {
        EXPECT_EQ(PixelAt(decoded, good.X + good.Width / 2, good.Y + good.Height / 2), *ParseColour(good.Fill));
    }
    // Nothing left in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "temp"));
}

TEST_F(RecoveryPictureTest, NoTemporaryFolderSavesNothing) {
    const TimelineLayout layout = LayOutTimeline(SomeTimeline(), "TAKE.WAV");
    std::string problem;
    // The empty path stands for having no temporary folder. Even though the target folder exists,
    // the save must refuse, give the reason and leave no file there.
    EXPECT_FALSE(SaveTimeline(layout, {}, folder_ / "picture.svg", problem));
    EXPECT_EQ(problem, "no private temporary folder");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "picture.svg"));
}

}  // namespace
}  // namespace zoka

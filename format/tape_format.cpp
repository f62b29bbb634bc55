/*
 * Turns tape files into blocks and back. The header's block table ties it together: entry 0 is
 * where block 1 starts and entry n where block n ends, as offsets into the data after the header,
 * so a block starts where the one before it ended. Parse keeps the table as it finds it,
 * BlockCount decides how much of it holds, and Block relies on that count. SerialiseTape builds a
 * file in memory, while TapeFileWriter streams one and needs Finish at the end, because the table
 * on disk stays empty until then.
 */
#include "format/tape_format.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"

namespace zoka {

namespace {

// Unicode code points of code page 1250, bytes 0x80 to 0xFF.
// clang-format off
constexpr char16_t kCp1250High[128] = {
0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,
0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9
};
// clang-format on

void AppendUtf8(std::string& out, char32_t code) {
    // Three bytes are the longest form needed, as the table's entries are 16-bit. 0x20AC becomes
    // E2 82 AC, and 0x00E1 becomes C3 A1.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The caller must have checked the size first: this reads up to byte 159.
bool HasSignatureAt(std::span<const std::uint8_t> header) {
    return std::memcmp(header.data() + kSignatureOffset, kTapeSignature, kSignatureSize) == 0;
}

void SetTableEntry(TapeHeader& header, std::size_t index, std::uint32_t value) {
    StoreLe32(header.data() + 4 * index, value);
}

}  // namespace

std::string Cp1250ToUtf8(std::span<const std::uint8_t> text) {
    std::string out;
    out.reserve(text.size());
    for (std::uint8_t byte : text) {
        AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCp1250High[byte - 0x80]});
    }
    return out;
}

std::string TapeLabel(const std::string& fileName) {
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole name is
    // kept. "tapes/demo.tap" becomes "DEMO.TAP".
    std::string label = fileName.substr(fileName.find_last_of('/') + 1);
    // Windows separates folders with a backslash as well.
    if constexpr (std::filesystem::path::preferred_separator == L'\\') {
        label = label.substr(label.find_last_of('\\') + 1);
    }
    for (char& c : label) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return label;
}

TapeHeader MakeTapeHeader(std::span<const std::uint8_t> description) {
    TapeHeader header{};
    // The size of 32 leaves out the literal's closing zero, which would otherwise land on the
    // first description byte.
    std::memcpy(header.data() + kSignatureOffset, kTapeSignature, kSignatureSize);
    std::copy_n(description.begin(), std::min(description.size(), kDescriptionSize),
                header.begin() + kDescriptionOffset);
    return header;
}

TapeFormat TapeFormat::Parse(std::span<const std::uint8_t> file) {
    TapeFormat tape;
    // The size test must come first, since a shorter file has no full signature to compare. A
    // signed file of exactly 512 bytes is a tape with empty Data.
    if (file.size() >= kTapeHeaderSize && HasSignatureAt(file)) {
        std::copy_n(file.begin(), kTapeHeaderSize, tape.Header.begin());
        tape.Data.assign(file.begin() + kTapeHeaderSize, file.end());
        tape.HasSignature = true;
    } else {
        // Entry 0 stays 0, so block 1 spans the whole file. For an empty file entry 1 is 0 too,
        // which ends the list, and BlockCount gives 0.
        tape.SetBlockTableEntry(1, static_cast<std::int32_t>(std::min<std::size_t>(file.size(), INT32_MAX)));
        tape.Data.assign(file.begin(), file.end());
    }
    return tape;
}

// The index must be below kBlockTableEntries: entry 31 ends at byte 127, right before the
// signature. A stored value of 0x80000000 or more comes out negative, which BlockCount rejects.
std::int32_t TapeFormat::BlockTableEntry(std::size_t index) const {
    return static_cast<std::int32_t>(LoadLe32(Header.data() + 4 * index));
}

void TapeFormat::SetBlockTableEntry(std::size_t index, std::int32_t value) {
    SetTableEntry(Header, index, static_cast<std::uint32_t>(value));
}

// Unlike BlockCount this ignores entry 0 and the data length. A result above BlockCount means that
// the table runs backwards or outside the data.
std::int32_t TapeFormat::ListedBlocks() const {
    std::int32_t listed = 0;
    while (listed < static_cast<std::int32_t>(kMaxBlocks) &&
           BlockTableEntry(static_cast<std::size_t>(listed) + 1) != 0) {
        ++listed;
    }
    return listed;
}

// With 3000 data bytes and entries 0, 19, 4000 the count is 1, as block 2 would end past the data.
// A nonzero entry equal to the one before it counts as an empty block.
std::int32_t TapeFormat::BlockCount() const {
    const std::int32_t length = DataLength();
    std::int32_t start = BlockTableEntry(0);
    if (start < 0 || start > length) return 0;
    std::int32_t count = 0;
    for (std::size_t n = 1; n <= kMaxBlocks; ++n) {
        const std::int32_t end = BlockTableEntry(n);
        // A zero ends the list; an entry that goes backwards or past the data
        // cuts it short, so no block ever reaches outside Data.
        if (end == 0 || end < start || end > length) break;
        ++count;
        start = end;
    }
    return count;
}

std::span<const std::uint8_t> TapeFormat::Block(std::int32_t n) const {
    // BlockCount has checked the entries up to n, so 0 <= start <= end <= DataLength() holds
    // below. The table is walked again on each call, so later changes to the header are taken into
    // account.
    if (n < 1 || n > BlockCount()) return {};
    const std::int32_t start = BlockTableEntry(static_cast<std::size_t>(n - 1));
    const std::int32_t end = BlockTableEntry(static_cast<std::size_t>(n));
    return std::span(Data.data() + start, static_cast<std::size_t>(end - start));
}

std::string TapeFormat::Description() const {
    // Converting a copy leaves the header's bytes as they were stored. A description that fills
    // all 352 bytes has no zero, and then the whole array is used.
    std::array<std::uint8_t, kDescriptionSize> description{};
    std::copy_n(Header.begin() + kDescriptionOffset, kDescriptionSize, description.begin());
    ConvertDescription(description);
    const auto end = std::find(description.begin(), description.end(), std::uint8_t{0});
    return Cp1250ToUtf8(std::span(description.begin(), end));
}

void TapeFormat::ConvertDescription(std::span<std::uint8_t> text) {
    const std::size_t limit = std::min(text.size(), kDescriptionSize);
    for (std::size_t i = 0; i < limit && text[i] != 0; ++i) {
        // None of the values written is itself a case here, so converting a text twice gives the
        // same result as once.
        switch (text[i]) {
            case 0x81: text[i] = 0xFC; break;
            case 0x82: text[i] = 0xE9; break;
            case 0x93: text[i] = 0xF4; break;
            case 0x94: text[i] = 0xF6; break;
            case 0x96: text[i] = 0xFB; break;
            case 0xA0: text[i] = 0xE1; break;
            case 0xA1: text[i] = 0xED; break;
            case 0xA2: text[i] = 0xF3; break;
            case 0xA3: text[i] = 0xFA; break;
            default: break;
        }
    }
}

// Ends are summed first so that the file is allocated once at its full size. Blocks of 100 and 50
// bytes give the entries 100 and 150 and a file of 662 bytes.
std::vector<std::uint8_t> SerialiseTape(std::span<const std::vector<std::uint8_t>> blocks,
                                        std::span<const std::uint8_t> description) {
    TapeHeader header = MakeTapeHeader(description);
    const std::size_t count = std::min(blocks.size(), kMaxBlocks);
    std::size_t end = 0;
    for (std::size_t n = 0; n < count; ++n) {
        end += blocks[n].size();
        SetTableEntry(header, n + 1, static_cast<std::uint32_t>(end));
    }
    std::vector<std::uint8_t> file(kTapeHeaderSize + end);
    std::copy(header.begin(), header.end(), file.begin());
    auto out = file.begin() + static_cast<std::ptrdiff_t>(kTapeHeaderSize);
    for (std::size_t n = 0; n < count; ++n) out = std::copy(blocks[n].begin(), blocks[n].end(), out);
    return file;
}

TapeFileWriter::TapeFileWriter(const std::filesystem::path& path, std::span<const std::uint8_t> description)
    : file_(PlainFile::Create(path)), header_(MakeTapeHeader(description)) {
    // This write also moves the file position to 512, where the first block belongs.
    if (file_.IsOpen() && !file_.Write(header_)) failed_ = true;
}

bool TapeFileWriter::AddBlock(std::span<const std::uint8_t> block) {
    // A full tape is refused without setting failed_, so Finish can still complete the file with
    // its 31 blocks.
    if (!file_.IsOpen() || failed_ || blocks_ >= kMaxBlocks) return false;
    const std::int64_t end = end_ + static_cast<std::int64_t>(block.size());
    // end counts from the start of the data area, so the header is taken off the limit. The size
    // is tested before writing, so a block that is too large leaves no bytes behind. failed_ is
    // then set without a system error, the case that Problem words itself.
    if (end > kMaxTapeFileSize - static_cast<std::int64_t>(kTapeHeaderSize) || !file_.Write(block)) {
        failed_ = true;
        return false;
    }
    end_ = end;
    // Reached only after the write succeeded, so the table never lists a block that was not
    // accepted.
    SetTableEntry(header_, ++blocks_, static_cast<std::uint32_t>(end_));
    return true;
}

bool TapeFileWriter::Finish() {
    if (!file_.IsOpen()) return false;
    // After a failure the header is not rewritten, so the file keeps its empty table.
    const bool written = !failed_ && file_.Seek(0) && file_.Write(header_);
    // Closing flushes: a full disk shows up here at the latest.
    return file_.Close() && written;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::int64_t maxSize) {
    PlainFile file = PlainFile::OpenRead(path);
    const std::int64_t length = file.IsOpen() ? file.Length() : -1;
    // Checked before the buffer is allocated, so maxSize also bounds the memory used. A file that
    // could not be opened arrives here as -1.
    if (length < 0 || length > maxSize) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // A file that shrank after its length was taken gives a short read and no result, not a partly
    // filled buffer.
    if (!file.Read(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace zoka

/*
 * Joins the image files the user picks into one tape file. BuildTapeFile runs the whole job:
 * PrepareSources checks and opens every file first, so a refusal there leaves nothing on disk,
 * then WriteImageFile is called once per file and appends its blocks to a tape in the temporary
 * folder. These calls share the tape header, the next block table index and the running offset,
 * which each call moves on. The header is written first to hold its place and again at the end,
 * once its block table is filled. A failure while building deletes the temporary tape; a save that
 * is declined or fails keeps it.
 */
#include "conversion/building.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "format/chunk_crc.h"
#include "format/tape_block.h"
#include "tape/deck_services.h"
#include "format/plain_file.h"
#include "tape/tape_format.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// A chosen file, opened before anything is written.
struct ImageSource {
    std::string Name;  // without its folder
    // Taken from the open file, and the number of bytes WriteImageFile will read.
    std::uint64_t Size = 0;
    PlainFile File;
};

// Writes entry `index` as four bytes, lowest first: offset 0x1234 in entry 2 puts 34 12 00 00 into
// bytes 8 to 11.
void SetBlockTableEntry(TapeHeader& header, std::size_t index, std::uint32_t offset) {
    for (std::size_t i = 0; i < 4; ++i) header[4 * index + i] = static_cast<std::uint8_t>(offset >> (8 * i));
}

// Low byte first: 0xA1B2 is stored as B2 A1.
void AppendCrc(std::vector<std::uint8_t>& out, std::uint16_t crc) {
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Only reports; the caller must still return.
void Terminate(const std::string& cause) {
    ReportLine(cause);
    ReportLine(kProcessTerminated);
}

void TooManyBlocks(std::uint64_t blocks) {
    Terminate("..Too many blocks: " + std::to_string(blocks) + " (a tape file holds at most " +
              std::to_string(kMaxBlocks) + ")");
}

// Checks that every chosen file can be read and that the tape can hold
// them all, then opens them; reports the first thing that stops the build.
bool PrepareSources(const std::vector<std::string>& files, std::vector<ImageSource>& sources) {
    std::uint64_t blocks = 0;
    for (const std::string& path : files) {
        const std::string name = fs::path(path).filename().string();
        // A path that ends in a separator has no file name, so the report shows the whole path
        // instead.
        const std::string shown = name.empty() ? path : name;
        // Counted in bytes, not letters. The header block stores the name length plus 2 in a
        // single byte, and 253 + 2 = 255 just fits.
        if (name.size() > kMaxNameLength) {
            Terminate("..Name longer than " + std::to_string(kMaxNameLength) + " bytes: " + name);
            return false;
        }
        // A folder or a device opens like a file but has no bytes to give.
        std::error_code error;
        const bool plainFile = fs::is_regular_file(path, error);
        const std::uint64_t size = plainFile ? fs::file_size(path, error) : 0;
        if (!plainFile || error) {
            Terminate("..Can't read file: " + shown);
            return false;
        }
        blocks += BlocksForImageFile(size);
    }
    if (blocks > kMaxBlocks) {
        TooManyBlocks(blocks);
        return false;
    }
    // At most 31 files get here, so they can all be open at once. The sizes
    // of the open files are the ones written, so count again with them.
    blocks = 0;
    for (const std::string& path : files) {
        ImageSource source;
        source.Name = fs::path(path).filename().string();
        source.File = PlainFile::OpenRead(path);
        // A file that did not open counts as -1, so one test covers both failures.
        const std::int64_t size = source.File.IsOpen() ? source.File.Length() : -1;
        if (size < 0) {
            Terminate("..Can't read file: " + source.Name);
            return false;
        }
        source.Size = static_cast<std::uint64_t>(size);
        blocks += BlocksForImageFile(source.Size);
        sources.push_back(std::move(source));
    }
    if (blocks > kMaxBlocks) {
        TooManyBlocks(blocks);
        return false;
    }
    return true;
}

// Tells the caller which side failed, and so which message to report.
enum class WriteResult { Written, SourceUnreadable, TapeUnwritable };

// Writes one image file as its header block and data blocks, filling the
// block table as it goes.
WriteResult WriteImageFile(ImageSource& source, PlainFile& tape, TapeHeader& header, std::size_t& index,
                           std::uint32_t& offset, ChunkCrc& crc) {
    std::vector<std::uint8_t> block;
    block.reserve(kFirstChunkOffset + kMaxDataBlockChunks * kChunkStride);

    const auto nameLength = static_cast<std::uint8_t>(source.Name.size());
    // The entry is set before the block is written, while `offset` is still the block's start.
    // Offsets count from the end of the tape header, so the first block is at 0.
    SetBlockTableEntry(header, index++, offset);
    // The last byte is the length of the chunk that follows: mark, name length and name. A name of
    // 5 bytes gives 7.
    block = {kBlockIdFirst, kBlockIdSecond, kHeaderBlockKind, static_cast<std::uint8_t>(nameLength + 2)};
    crc.Buffer[0] = kHeaderChunkMark;
    crc.Buffer[1] = nameLength;
    std::memcpy(crc.Buffer.get() + 2, source.Name.data(), nameLength);
    crc.Length = nameLength + 2u;
    // Works on the first `Length` bytes of `Buffer`, so both must be set before. The block's first
    // four bytes are not covered by the CRC.
    crc.Calculate();
    block.insert(block.end(), crc.Buffer.get(), crc.Buffer.get() + crc.Length);
    AppendCrc(block, crc.Crc);
    if (!tape.Write(block)) return WriteResult::TapeUnwritable;
    offset += static_cast<std::uint32_t>(block.size());

    std::uint64_t remaining = source.Size;
    // An empty file skips this loop and is stored as a header block alone.
    while (remaining > 0) {
        const std::size_t blockBytes = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kDataBlockLength));
        // Rounded up, so a remainder gets a shorter chunk of its own.
        const std::size_t chunks = (blockBytes + kFullChunkLength - 1) / kFullChunkLength;
        SetBlockTableEntry(header, index++, offset);
        // The third byte is the number of chunks here, where a header block has its kind.
        block = {kBlockIdFirst, kBlockIdSecond, static_cast<std::uint8_t>(chunks)};
        for (std::size_t k = 0; k < chunks; ++k) {
            const std::size_t length = std::min(kFullChunkLength, blockBytes - k * kFullChunkLength);
            // Read straight into the CRC buffer, from which the bytes are both checked and copied.
            // The length byte put before them is outside the CRC.
            if (!source.File.Read(std::span(crc.Buffer.get(), length))) return WriteResult::SourceUnreadable;
            block.push_back(ChunkLengthByte(length));
            block.insert(block.end(), crc.Buffer.get(), crc.Buffer.get() + length);
            crc.Length = static_cast<std::uint32_t>(length);
            crc.Calculate();
            AppendCrc(block, crc.Crc);
        }
        if (!tape.Write(block)) return WriteResult::TapeUnwritable;
        // Moved on by the whole block, including ids, length bytes and CRCs, so that the next
        // entry points at the next block's first byte.
        offset += static_cast<std::uint32_t>(block.size());
        remaining -= blockBytes;
    }
    return WriteResult::Written;
}

}  // namespace

// 0 bytes take 1 block, 4096 take 2 and 5000 take 3. Testing the remainder avoids rounding up by
// addition, which could overflow for a huge size. The count must match the blocks WriteImageFile
// writes, as the limit check rests on it.
std::uint64_t BlocksForImageFile(std::uint64_t size) {
    return 1 + size / kDataBlockLength + (size % kDataBlockLength != 0 ? 1 : 0);
}

bool CopyOntoChosenName(const std::string& from, const std::string& to) {
    std::error_code error;
    // When both names lead to the same file there is nothing to copy. A `to` that does not exist
    // yet gives false, and the copy goes on.
    if (fs::equivalent(from, to, error)) return true;
    const fs::path target(to);
    if (fs::is_directory(target, error)) return false;
    // A short hidden name beside the target, so the rename stays on its disk.
    std::random_device random;
    fs::path partial;
    // Draws again until the name is free, so no existing file is overwritten by the partial copy.
    do {
        partial = target.parent_path() / (".~zoka-" + std::to_string(random() % 1000000) + ".tap");
    } while (fs::exists(partial, error));
    if (!CopyFileReplacing(from, partial.string())) {
        DeleteFileQuietly(partial.string());
        return false;
    }
    // Replaces an existing `to` only now that the copy is complete; until here it has not been
    // touched.
    fs::rename(partial, target, error);
    if (error) {
        DeleteFileQuietly(partial.string());
        return false;
    }
    return true;
}

void BuildTapeFile() {
    // The dialog is shared with other commands, so the settings changed here are put back below,
    // before the return for a cancelled choice.
    FileDialog& open = Deck().OpenDialog();
    open.AllowMultiSelect = true;
    open.FilterIndex = 2;
    open.FileName = "*.*";
    const bool chosen = open.Execute();
    // Copied before FileName is set back, so the choice does not depend on the dialog's later
    // state.
    const std::vector<std::string> files = chosen ? open.Files : std::vector<std::string>{};
    open.AllowMultiSelect = false;
    open.FilterIndex = 1;
    open.FileName = "*.tap";
    if (!chosen) return;

    Deck().EmptyLog();
    ReportLine("Adding files:");
    ReportLine("(File type: ANY)");

    std::vector<ImageSource> sources;
    if (!PrepareSources(files, sources)) return;

    Deck().ComputeTempDir();
    const std::string tempTape = TempFilePath(kTempTapeFileName);
    PlainFile tape = PlainFile::Create(tempTape);
    // The 1 taken off leaves out the string's closing zero, so 32 bytes are passed.
    TapeHeader header = MakeTapeHeader(std::span(reinterpret_cast<const std::uint8_t*>(kBuilderDescription),
                                                 sizeof kBuilderDescription - 1));
    if (!tape.IsOpen() || !tape.Write(header)) {
        tape.Close();
        DeleteFileQuietly(tempTape);
        ReportError(kCantCreateTape);
        return;
    }

    ChunkCrc crc;
    // Both run on across all files, as the block table covers the whole tape.
    std::size_t index = 0;
    std::uint32_t offset = 0;
    for (ImageSource& source : sources) {
        ReportLine(".." + source.Name);
        const WriteResult result = WriteImageFile(source, tape, header, index, offset, crc);
        source.File.Close();
        if (result != WriteResult::Written) {
            tape.Close();
            DeleteFileQuietly(tempTape);
            if (result == WriteResult::SourceUnreadable) {
                Terminate("..Can't read file: " + source.Name);
            } else {
                ReportError(kCantCreateTape);
            }
            return;
        }
    }
    // One entry more than there are blocks: the end of the last block. A single file of 5000 bytes
    // fills entries 0 to 2 and puts the end in entry 3. With 31 blocks this is the 32nd entry,
    // bytes 124 to 127.
    SetBlockTableEntry(header, index, offset);
    // Goes back over the header written at the start, whose block table was not yet filled.
    const bool headerWritten = tape.Seek(0) && tape.Write(header);
    // Close comes first in the test so that it runs even when the header failed; its own failure
    // also counts as a tape not written.
    if (!tape.Close() || !headerWritten) {
        DeleteFileQuietly(tempTape);
        ReportError(kCantCreateTape);
        return;
    }

    Deck().RepaintDeck();
    FileDialog& save = Deck().SaveDialog();
    save.FileName = "Untitled.tap";
    if (!save.Execute()) {
        // The tape stays in the temporary folder.
        ReportLine("File not saved");
        ReportLine(kProcessComplete);
        return;
    }
    if (!CopyOntoChosenName(tempTape, save.FileName)) {
        // The tape stays in the temporary folder, so nothing is lost.
        ReportLine("File not saved");
        ReportLine(kProcessTerminated);
        return;
    }
    DeleteFileQuietly(tempTape);
    ReportLine("File: " + fs::path(save.FileName).filename().string() + " saved");
    ReportLine(kProcessComplete);
}

}  // namespace zoka

/*
 * Builds a tape file from chosen image files in a temporary place and then offers it to the user
 * for saving. PrepareSources checks and opens all the files before the temporary tape is created,
 * so a refused choice leaves nothing behind. WriteImageFile then turns each source into a header
 * block and data blocks, with one ChunkCrc serving as both read buffer and checksum input. A
 * failure after that point deletes the temporary tape, reports the cause and returns the default
 * Outcome.
 */
#include "operations/building.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "format/chunk_crc.h"
#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/tape_block.h"
#include "format/tape_format.h"
#include "operations/temp_result.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// A chosen file, opened before anything is written.
struct ImageSource {
    std::string Name;  // without its folder
    // Taken from the open file; exactly this many bytes are read and written.
    std::uint64_t Size = 0;
    PlainFile File;
};

// Low byte first: a CRC of 0x1234 is stored as 34 12.
void AppendCrc(std::vector<std::uint8_t>& out, std::uint16_t crc) {
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
}

void Terminate(Reporter& reporter, const std::string& cause) {
    reporter.Line(cause);
    reporter.Line(kProcessTerminated);
}

void TooManyBlocks(Reporter& reporter, std::uint64_t blocks) {
    Terminate(reporter, "..Too many blocks: " + std::to_string(blocks) + " (a tape file holds at most " +
                            std::to_string(kMaxBlocks) + ")");
}

// Checks that every chosen file can be read and that the tape can hold
// them all, then opens them; reports the first thing that stops the build.
bool PrepareSources(const std::vector<fs::path>& files, std::vector<ImageSource>& sources, Reporter& reporter) {
    // The first pass opens nothing and only adds up sizes, so a choice of far too many files is
    // turned down before it can use up file handles.
    std::uint64_t blocks = 0;
    for (const fs::path& path : files) {
        const std::string name = Utf8FromPath(path.filename());
        // A path that ends in a separator has no file name, so the message shows the whole path
        // instead.
        const std::string shown = name.empty() ? Utf8FromPath(path) : name;
        if (name.size() > kMaxNameLength) {
            Terminate(reporter, "..Name longer than " + std::to_string(kMaxNameLength) + " bytes: " + name);
            return false;
        }
        // A folder or a device opens like a file but has no bytes to give.
        std::error_code error;
        const bool plainFile = fs::is_regular_file(path, error);
        const std::uint64_t size = plainFile ? fs::file_size(path, error) : 0;
        if (!plainFile || error) {
            Terminate(reporter, "..Can't read file: " + shown);
            return false;
        }
        blocks += BlocksForImageFile(size);
    }
    if (blocks > kMaxBlocks) {
        TooManyBlocks(reporter, blocks);
        return false;
    }
    // At most 31 files get here, so they can all be open at once. The sizes
    // of the open files are the ones written, so count again with them.
    blocks = 0;
    for (const fs::path& path : files) {
        ImageSource source;
        source.Name = Utf8FromPath(path.filename());
        source.File = PlainFile::OpenRead(path);
        // A file that didn't open gets -1 and so shares the check for a length that can't be read.
        const std::int64_t size = source.File.IsOpen() ? source.File.Length() : -1;
        if (size < 0) {
            Terminate(reporter, "..Can't read file: " + source.Name);
            return false;
        }
        source.Size = static_cast<std::uint64_t>(size);
        blocks += BlocksForImageFile(source.Size);
        sources.push_back(std::move(source));
    }
    if (blocks > kMaxBlocks) {
        TooManyBlocks(reporter, blocks);
        return false;
    }
    return true;
}

// The caller words its message by this: an unreadable source names the image file, an unwritable
// tape the temporary file.
enum class WriteResult { Written, SourceUnreadable, TapeUnwritable };

// Writes one image file as its header block and data blocks.
WriteResult WriteImageFile(ImageSource& source, TapeFileWriter& tape, ChunkCrc& crc) {
    std::vector<std::uint8_t> block;
    block.reserve(kFirstChunkOffset + kMaxDataBlockChunks * kChunkStride);

    // The cast relies on PrepareSources having refused names over kMaxNameLength, and on that
    // limit leaving room for the 2 added below.
    const auto nameLength = static_cast<std::uint8_t>(source.Name.size());
    // The length byte counts the mark, the name length and the name, but not the CRC: a 5-byte
    // name gives 7. The CRC covers those same bytes.
    block = {kBlockIdFirst, kBlockIdSecond, kHeaderBlockKind, static_cast<std::uint8_t>(nameLength + 2)};
    crc.Buffer[0] = kHeaderChunkMark;
    crc.Buffer[1] = nameLength;
    std::memcpy(crc.Buffer.get() + 2, source.Name.data(), nameLength);
    crc.Length = nameLength + 2u;
    crc.Calculate();
    block.insert(block.end(), crc.Buffer.get(), crc.Buffer.get() + crc.Length);
    AppendCrc(block, crc.Crc);
    if (!tape.AddBlock(block)) return WriteResult::TapeUnwritable;

    std::uint64_t remaining = source.Size;
    // An empty file skips this loop and is stored as its header block alone.
    while (remaining > 0) {
        const std::size_t blockBytes = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kDataBlockLength));
        // Rounded up, so one byte more than a full chunk makes two chunks; the second then has
        // length 1.
        const std::size_t chunks = (blockBytes + kFullChunkLength - 1) / kFullChunkLength;
        block = {kBlockIdFirst, kBlockIdSecond, static_cast<std::uint8_t>(chunks)};
        for (std::size_t k = 0; k < chunks; ++k) {
            const std::size_t length = std::min(kFullChunkLength, blockBytes - k * kFullChunkLength);
            // Fails if the file has shrunk since its size was taken. If it has grown, the extra
            // bytes are never asked for, so the block count that was checked still holds.
            if (!source.File.Read(std::span(crc.Buffer.get(), length))) return WriteResult::SourceUnreadable;
            block.push_back(ChunkLengthByte(length));
            block.insert(block.end(), crc.Buffer.get(), crc.Buffer.get() + length);
            crc.Length = static_cast<std::uint32_t>(length);
            crc.Calculate();
            AppendCrc(block, crc.Crc);
        }
        if (!tape.AddBlock(block)) return WriteResult::TapeUnwritable;
        remaining -= blockBytes;
    }
    return WriteResult::Written;
}

}  // namespace

// One header block plus the data blocks, rounded up: size 0 gives 1, and one byte more than a full
// data block gives 3. Taking the remainder separately avoids a sum that could overflow for huge
// sizes.
std::uint64_t BlocksForImageFile(std::uint64_t size) {
    return 1 + size / kDataBlockLength + (size % kDataBlockLength != 0 ? 1 : 0);
}

Outcome BuildTape(const BuildRequest& request, Reporter& reporter) {
    Outcome outcome;
    reporter.Line("Adding files:");
    reporter.Line("(File type: ANY)");

    std::vector<ImageSource> sources;
    if (!PrepareSources(request.Files, sources, reporter)) return outcome;

    const fs::path tempTape = TempFilePath(request.TempFolder, kTempTapeName);
    // The last byte of the description array, its terminating zero, is not passed on.
    TapeFileWriter tape(tempTape, std::span(reinterpret_cast<const std::uint8_t*>(kBuilderDescription),
                                            sizeof kBuilderDescription - 1));
    // A half-written temporary tape is of no use to anyone.
    auto failed = [&] {
        tape.Abandon();
        DeleteFileQuietly(tempTape);
    };
    // An empty path means there was no temporary folder to put the tape in, which explains more
    // than the writer's own message would.
    const auto cantCreate = [&](const std::string& problem) {
        ReportError(reporter, kCantCreateTape, Utf8FromPath(tempTape),
                    tempTape.empty() ? "no private temporary folder" : problem);
    };
    if (!tape.IsOpen()) {
        failed();
        cantCreate(tape.Problem());
        return outcome;
    }

    ChunkCrc crc;
    for (ImageSource& source : sources) {
        reporter.Line(".." + source.Name);
        const WriteResult result = WriteImageFile(source, tape, crc);
        // Closed before the result is looked at, so each image file is released as soon as its
        // turn is over, whether or not it was written.
        source.File.Close();
        if (result != WriteResult::Written) {
            failed();
            if (result == WriteResult::SourceUnreadable) {
                Terminate(reporter, "..Can't read file: " + source.Name);
            } else {
                cantCreate(tape.Problem());
            }
            return outcome;
        }
    }
    // The tape counts as written only once Finish succeeds, so nothing is offered to the user
    // before that.
    if (!tape.Finish()) {
        const std::string problem = tape.Problem();
        DeleteFileQuietly(tempTape);
        cantCreate(problem);
        return outcome;
    }
    ResultOffer offer{{tempTape}, request.ChooseName, SaveWording::Build, true, {}};
    for (const fs::path& file : request.Files) offer.Inputs.push_back({file, Utf8FromPath(file.filename())});
    return OfferResults(reporter, offer);
}

}  // namespace zoka

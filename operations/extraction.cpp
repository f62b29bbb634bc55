#include "operations/extraction.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/tape_block.h"
#include "format/tape_format.h"
#include "operations/tape_reading.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// The text without its last `count` characters (UTF-8 code points, so a
// letter is never cut in half).
std::string DropLastCharacters(const std::string& text, int count) {
    std::size_t end = text.size();
    while (count > 0 && end > 0) {
        --end;
        const auto byte = static_cast<unsigned char>(text[end]);
        if ((byte & 0xC0) != 0x80) --count;  // not a continuation byte
    }
    return text.substr(0, end);
}

bool OnlyDots(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
}

std::string AsText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The image file being written, if any, and its name for the report.
class ImageFile {
public:
    explicit ImageFile(Reporter& reporter) : reporter_(reporter) {}

    void Open(const fs::path& path, std::string name) {
        Close();
        file_ = PlainFile::Create(path);
        name_ = std::move(name);
    }
    bool IsOpen() const { return file_.IsOpen(); }
    void Append(std::span<const std::uint8_t> bytes) {
        if (file_.IsOpen()) file_.Write(bytes);
    }
    void Close() {
        if (!file_.IsOpen()) return;
        if (!file_.Close()) reporter_.Line("....Can't write image file: " + name_);
    }

private:
    Reporter& reporter_;
    PlainFile file_;
    std::string name_;
};

void ReportCutShort(Reporter& reporter, std::int32_t blockNumber) {
    reporter.Line("....Block " + std::to_string(blockNumber) + " cut short");
}

}  // namespace

fs::path ExtractionDirectory(const fs::path& tapePath) {
    const std::string name = Utf8FromPath(tapePath.filename());
    std::string folderName = DropLastCharacters(name, 4);
    if (folderName.empty() || OnlyDots(folderName)) folderName = name + "_files";
    return tapePath.parent_path() / PathFromUtf8(folderName);
}

bool IsUsableImageName(std::span<const std::uint8_t> name) {
    if (name.empty()) return false;
    const std::string text = AsText(name);
    if (OnlyDots(text)) return false;
    return text.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos && !IsReservedFileName(text);
}

void ExtractImageFiles(const TapeFormat& tape, const fs::path& directory, Reporter& reporter) {
    ImageFile image(reporter);
    const std::int32_t blocks = tape.BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const TapeBlock block(tape.Block(n));
        if (!block.HasBlockId()) reporter.Message("Block ID error", "Error");
        if (!block.Kind()) {
            ReportCutShort(reporter, n);
            continue;
        }

        if (block.IsHeader()) {
            image.Close();
            if (block.NameLength() && block.ByteAt(kHeaderLengthOffset) && !block.HeaderTagMatches()) {
                reporter.Message("Block header tag mismatch", "Warning");
            }
            // A name cut short by the end of the block is used as far as it
            // goes, so the data blocks after it are not lost.
            const std::span<const std::uint8_t> name = block.Name();
            const std::string nameText = AsText(name);
            if (IsUsableImageName(name)) image.Open(directory / PathFromUtf8(nameText), nameText);
            if (!image.IsOpen()) reporter.Message("Cannot create image file", "Error");
            reporter.Line("...." + nameText);
            if (!block.NameComplete()) ReportCutShort(reporter, n);
            continue;
        }

        // Bytes of a data block with no image file open are written nowhere.
        for (std::size_t k = 0; k < block.ChunkCount(); ++k) {
            const std::optional<ChunkView> chunk = block.Chunk(k);
            if (!chunk) {
                ReportCutShort(reporter, n);
                break;
            }
            image.Append(chunk->Data);
            if (!chunk->DataComplete()) {
                ReportCutShort(reporter, n);
                break;
            }
        }
    }
    image.Close();
}

Outcome ExtractTape(const ExtractRequest& request, Reporter& reporter) {
    Outcome outcome;
    const fs::path& tapePath = request.Tape;
    const std::optional<TapeFormat> tape = ReadTape(tapePath, reporter);
    if (!tape) return outcome;
    // Nothing to extract: no folder is made for it.
    if (tape->Data.empty() && !tape->HasSignature) {
        reporter.Line("..Empty file");
        reporter.Line(kProcessTerminated);
        return outcome;
    }

    std::error_code error;
    fs::path target = request.Directory ? *request.Directory : ExtractionDirectory(tapePath);
    if (fs::path absolute = fs::absolute(target, error); !error) target = absolute;
    target = target.lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    reporter.Line("..Creating directory:");
    reporter.Line("...." + Utf8FromPath(target.filename()));
    // An existing folder is used as it is.
    fs::create_directories(target, error);
    if (!fs::is_directory(target, error)) {
        reporter.Line("..Can't create directory");
        reporter.Line(kProcessTerminated);
        return outcome;
    }

    reporter.Line("..Extracting files:");
    ExtractImageFiles(*tape, target, reporter);
    reporter.Line("..File(s) extracted");
    reporter.Line(kProcessComplete);
    outcome.End = Ending::Complete;
    outcome.Produced = target;
    return outcome;
}

}  // namespace zoka

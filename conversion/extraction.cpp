#include "conversion/extraction.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "format/tape_block.h"
#include "tape/deck_services.h"
#include "format/plain_file.h"
#include "tape/tape_format.h"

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

std::string AsText(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The image file being written, if any, and its name for the report.
class ImageFile {
public:
    void Open(const fs::path& path, std::string name) {
        Close();
        file_ = PlainFile::Create(path.string());
        name_ = std::move(name);
    }
    bool IsOpen() const { return file_.IsOpen(); }
    void Append(std::span<const std::uint8_t> bytes) {
        if (file_.IsOpen()) file_.Write(bytes);
    }
    void Close() {
        if (!file_.IsOpen()) return;
        if (!file_.Close()) ReportLine("....Can't write image file: " + name_);
    }

private:
    PlainFile file_;
    std::string name_;
};

void ReportCutShort(std::int32_t blockNumber) {
    ReportLine("....Block " + std::to_string(blockNumber) + " cut short");
}

}  // namespace

fs::path ExtractionDirectory(const fs::path& tapePath) {
    const std::string name = tapePath.filename().string();
    std::string folderName = DropLastCharacters(name, 4);
    if (folderName.empty() || OnlyDots(folderName)) folderName = name + "_files";
    return tapePath.parent_path() / folderName;
}

bool IsUsableImageName(std::span<const std::uint8_t> name) {
    if (name.empty()) return false;
    const std::string text = AsText(name);
    if (OnlyDots(text)) return false;
    return text.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

void ExtractImageFiles(const TapeFormat& tape, const fs::path& directory) {
    ImageFile image;
    const std::int32_t blocks = tape.BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const TapeBlock block(tape.Block(n));
        if (!block.HasBlockId()) Deck().ShowMessage("Block ID error", "Error");
        if (!block.Kind()) {
            ReportCutShort(n);
            continue;
        }

        if (block.IsHeader()) {
            image.Close();
            if (block.NameLength() && block.ByteAt(kHeaderLengthOffset) && !block.HeaderTagMatches()) {
                Deck().ShowMessage("Block header tag mismatch", "Warning");
            }
            // A name cut short by the end of the block is used as far as it
            // goes, so the data blocks after it are not lost.
            const std::span<const std::uint8_t> name = block.Name();
            const std::string nameText = AsText(name);
            if (IsUsableImageName(name)) image.Open(directory / nameText, nameText);
            if (!image.IsOpen()) Deck().ShowMessage("Cannot create image file", "Error");
            ReportLine("...." + nameText);
            if (!block.NameComplete()) ReportCutShort(n);
            continue;
        }

        // Bytes of a data block with no image file open are written nowhere.
        for (std::size_t k = 0; k < block.ChunkCount(); ++k) {
            const std::optional<ChunkView> chunk = block.Chunk(k);
            if (!chunk) {
                ReportCutShort(n);
                break;
            }
            image.Append(chunk->Data);
            if (!chunk->DataComplete()) {
                ReportCutShort(n);
                break;
            }
        }
    }
    image.Close();
}

void ExtractTapeFile(const std::optional<fs::path>& directory) {
    FileDialog& dialog = Deck().OpenDialog();
    if (!dialog.Execute()) return;

    // The full path, so the tape is found whatever the current folder is;
    // the report names it without its folder all the same.
    const fs::path tapePath = dialog.FileName;
    const TapeFormat tape(tapePath.string());
    if (!tape.Valid) return;

    std::error_code error;
    fs::path target = directory ? *directory : ExtractionDirectory(tapePath);
    if (fs::path absolute = fs::absolute(target, error); !error) target = absolute;
    target = target.lexically_normal();
    if (!target.has_filename()) target = target.parent_path();
    ReportLine("..Creating directory:");
    ReportLine("...." + target.filename().string());
    // An existing folder is used as it is.
    fs::create_directories(target, error);
    if (!fs::is_directory(target, error)) {
        ReportLine("..Can't create directory");
        ReportLine(kProcessTerminated);
        return;
    }

    ReportLine("..Extracting files:");
    ExtractImageFiles(tape, target);
    ReportLine("..File(s) extracted");
    ReportLine(kProcessComplete);
}

}  // namespace zoka

#include "operations/extraction.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/tape_block.h"
#include "format/tape_format.h"
#include "operations/tape_reading.h"
#include "operations/temp_result.h"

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

// "second", "third", "4th", "21st": which file of one name this is.
std::string Ordinal(int n) {
    if (n == 2) return "second";
    if (n == 3) return "third";
    const int lastTwo = n % 100;
    const int last = n % 10;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        if (last == 1) suffix = "st";
        if (last == 2) suffix = "nd";
        if (last == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// A partial file that was not made because its name was taken is tried
// again under another name; a folder that refuses this many has another
// fault.
constexpr int kPartialNameTries = 100;

// The image files of one run. Each is written to a hidden partial file
// beside its name and renamed onto that name once complete and closed, so
// that a reader, or another run into the same folder, never sees half a
// file; a failed write leaves the old file of that name as it was; and a
// link of that name is replaced, never written through.
class ImageWriter {
public:
    // `source` is the tape being extracted: no image file replaces it.
    ImageWriter(const fs::path& directory, const fs::path& source, Reporter& reporter)
        : directory_(directory), source_(source), reporter_(reporter) {}
    ~ImageWriter() {
        // Only left open when extraction stopped early: the partial file goes.
        if (file_.IsOpen()) {
            file_.Close();
            DeleteFileQuietly(partial_);
        }
    }
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Ends the file before it and starts the file of a header block named
    // `name`, reporting its name.
    void Begin(std::span<const std::uint8_t> name) {
        End();
        ++counts_.Files;
        const std::string nameText = AsText(name);
        if (!IsUsableImageName(name)) {
            reporter_.Message("Cannot create image file: " + nameText + ": not a usable file name", "Error");
            reporter_.Line("...." + nameText);
            return;
        }
        const int seen = ++seen_[nameText];
        name_ = FreeName(nameText);
        Create();
        if (name_ == nameText) {
            reporter_.Line("...." + name_);
        } else if (IsSource(nameText)) {
            reporter_.Line("...." + name_ + ": the name " + nameText + " is the tape being extracted");
        } else if (seen > 1) {
            reporter_.Line("...." + name_ + ": a " + Ordinal(seen) + " file named " + nameText + " on this tape");
        } else {
            reporter_.Line("...." + name_ + ": the name " + nameText + " is taken by an earlier file on this tape");
        }
    }

    // Bytes of a data block with no image file open are written nowhere;
    // after a failed write the rest of the file is not tried.
    void Append(std::span<const std::uint8_t> bytes) {
        if (file_.IsOpen() && !file_.Failed()) file_.Write(bytes);
    }

    // Ends the file being written, if any: renamed onto its name when
    // every byte reached the disk, removed otherwise.
    void End() {
        if (!file_.IsOpen()) return;
        const fs::path target = directory_ / PathFromUtf8(name_);
        std::error_code error;
        if (!file_.Close()) {
            error = file_.Error();
            DeleteFileQuietly(partial_);
        } else if (RenameOnto(partial_, target, error)) {
            ++counts_.Written;
            return;
        }
        reporter_.Line("....Can't write image file: " + name_ + ": " + error.message());
    }

    ExtractedFiles Counts() const { return counts_; }

private:
    // `name`, or when an earlier file of this run has it, the first of
    // NAME~2, NAME~3... that none has: every file of the tape survives. A
    // file that was in the folder before the run is replaced.
    std::string FreeName(const std::string& name) {
        std::string free = name;
        for (int n = 2; used_.contains(free) || IsSource(free); ++n) free = name + "~" + std::to_string(n);
        used_.insert(free);
        return free;
    }

    bool IsSource(const std::string& name) const {
        return !source_.empty() && IsSameFile(directory_ / PathFromUtf8(name), source_);
    }

    void Create() {
        const fs::path target = directory_ / PathFromUtf8(name_);
        std::error_code error;
        for (int tries = 0; tries < kPartialNameTries; ++tries) {
            partial_ = PartialPathBeside(target);
            file_ = PlainFile::CreateNew(partial_, error);
            if (file_.IsOpen() || error != std::errc::file_exists) break;
        }
        if (!file_.IsOpen()) reporter_.Message("Cannot create image file: " + name_ + ": " + error.message(), "Error");
    }

    fs::path directory_;
    fs::path source_;
    Reporter& reporter_;
    PlainFile file_;
    fs::path partial_;
    std::string name_;                 // the file's name in the folder
    std::map<std::string, int> seen_;  // files of each name on the tape so far
    std::set<std::string> used_;       // names given to files of this run
    ExtractedFiles counts_;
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

ExtractedFiles ExtractImageFiles(const TapeFormat& tape, const fs::path& directory, Reporter& reporter,
                                 const fs::path& source) {
    ImageWriter image(directory, source, reporter);
    const std::int32_t blocks = tape.BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const TapeBlock block(tape.Block(n));
        if (!block.HasBlockId()) reporter.Message("Block ID error", "Error");
        if (!block.Kind()) {
            ReportCutShort(reporter, n);
            continue;
        }

        if (block.IsHeader()) {
            image.End();
            if (block.NameLength() && block.ByteAt(kHeaderLengthOffset) && !block.HeaderTagMatches()) {
                reporter.Message("Block header tag mismatch", "Warning");
            }
            // A name cut short by the end of the block is used as far as it
            // goes, so the data blocks after it are not lost.
            image.Begin(block.Name());
            if (!block.NameComplete()) ReportCutShort(reporter, n);
            continue;
        }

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
    image.End();
    return image.Counts();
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
    const ExtractedFiles files = ExtractImageFiles(*tape, target, reporter, tapePath);
    // A file that was not written is a result the user does not have: the
    // run says how many are missing and does not end complete.
    if (files.Written != files.Files) {
        reporter.Line(".." + std::to_string(files.Written) + " of " + std::to_string(files.Files) +
                      " file(s) extracted");
        reporter.Line(kProcessTerminated);
        return outcome;
    }
    reporter.Line("..File(s) extracted");
    reporter.Line(kProcessComplete);
    outcome.End = Ending::Complete;
    outcome.Produced = target;
    return outcome;
}

}  // namespace zoka

#include "operations/tape_reading.h"

#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"

namespace zoka {

namespace {

// Why the tape file at `path` could not be read whole.
std::string WhyUnreadable(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "Is a directory";
    PlainFile file = PlainFile::OpenRead(path);
    if (!file.IsOpen()) return file.Problem();
    if (file.Length() > kMaxTapeFileSize) return "larger than a tape file can be";
    return file.Failed() ? file.Problem() : "the file changed while it was read";
}

}  // namespace

std::optional<TapeFormat> ReadTape(const std::filesystem::path& path, Reporter& reporter) {
    reporter.Line("Processing file:");
    reporter.Line(TapeLabel(Utf8FromPath(path)));

    const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, kMaxTapeFileSize);
    if (!bytes) {
        ReportError(reporter, kCantReadTape, Utf8FromPath(path), WhyUnreadable(path));
        return std::nullopt;
    }
    TapeFormat tape = TapeFormat::Parse(*bytes);
    if (tape.HasSignature) {
        if (const std::string description = tape.Description(); !description.empty()) reporter.Line(description);
        reporter.Line("..File type: EP TAPE");
    } else {
        // Any other file plays as one block holding the whole file.
        reporter.Line("..File type: UNKNOWN");
    }
    // A damaged table is cut short rather than refused; say so.
    if (const std::int32_t usable = tape.BlockCount(), listed = tape.ListedBlocks(); usable != listed) {
        reporter.Line("..Block table damaged: " + std::to_string(usable) + " of " + std::to_string(listed) +
                      " blocks used");
    }
    return tape;
}

}  // namespace zoka

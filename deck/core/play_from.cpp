/*
 * Reads a tape file's contents and derives from them the menu's texts and the map for a playback
 * from one file. Both take block positions from the same TapeContents, so they must be given the
 * same speed to agree.
 */
#include "deck/core/play_from.h"

#include "format/tape_format.h"

namespace zoka {

std::optional<TapeContents> ReadTapeContents(const std::filesystem::path& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, kMaxTapeFileSize);
    if (!bytes) return std::nullopt;
    return TapeContents(TapeFormat::Parse(*bytes));
}

std::vector<std::string> PlayFromItems(const TapeContents& contents, TapeSpeed speed) {
    std::vector<std::string> items;
    for (const TapeFile& file : contents.Files()) {
        const FileSpan span = contents.SpanOf(file, speed);
        items.push_back(std::to_string(file.Number) + "  " + (file.HasHeader ? file.Name : "no header") + "  (" +
                        std::to_string(file.Bytes) + (file.Bytes == 1 ? " byte" : " bytes") + ", starts at " +
                        ClockText(span.Start) + ")");
    }
    return items;
}

PlayedFrom PlayedFromFile(const TapeContents& contents, TapeSpeed speed, int file) {
    // The last entry is not a block but the end of the signal: it becomes the total and is taken
    // off before the map is made.
    std::vector<std::int64_t> starts = contents.BlockStarts(speed);
    const std::int64_t total = starts.back();
    starts.pop_back();
    const std::vector<TapeFile>& files = contents.Files();
    // File and block numbers count from 1, indexes from 0. A file number out of range starts at
    // the tape's beginning.
    const std::int64_t start =
        file >= 1 && file <= static_cast<int>(files.size())
            ? starts.at(static_cast<std::size_t>(files[static_cast<std::size_t>(file - 1)].FirstBlock - 1))
            : 0;
    return {TapeMap(std::move(starts), total), start};
}

}  // namespace zoka

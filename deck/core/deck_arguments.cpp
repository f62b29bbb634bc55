/*
 * Sorts out which files the deck is handed, by reading program arguments and file starts without
 * throwing on files it can't reach. A file's kind comes from its extension first, and only when
 * that settles nothing are its first 153 bytes read and compared with the two signatures. The
 * argument search looks at text alone and does not check that the file exists.
 */
#include "deck/core/deck_arguments.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zoka {

namespace {

// Where the tape signature and a wave file's tags stand in their files.
constexpr std::size_t kTapeSignatureOffset = 128;
constexpr std::string_view kTapeSignature = "ENTERPRISE 128K TAPE FILE";

std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

DroppedFileKind KindOfDroppedFile(const std::filesystem::path& path) {
    std::error_code error;
    // With the error code, a missing or unreachable path gives false here, not an exception.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return DroppedFileKind::Other;
    const std::string extension = LowerExtension(path);
    if (extension == ".tap") return DroppedFileKind::Tape;
    if (extension == ".wav") return DroppedFileKind::Recording;
    std::ifstream file(path, std::ios::binary);
    std::array<char, kTapeSignatureOffset + kTapeSignature.size()> start{};
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // A short file sets the stream's fail state, so the byte count decides what may be compared; a
    // file that can't be opened counts 0 and ends as Other.
    const auto got = static_cast<std::size_t>(file.gcount());
    const std::string_view read(start.data(), got);
    if (got >= 12 && read.substr(0, 4) == "RIFF" && read.substr(8, 4) == "WAVE") return DroppedFileKind::Recording;
    // The length test must come first: substr throws when fewer than 128 bytes were read.
    if (got == start.size() && read.substr(kTapeSignatureOffset) == kTapeSignature) return DroppedFileKind::Tape;
    return DroppedFileKind::Other;
}

std::optional<std::filesystem::path> TapeFileArgument(const std::vector<std::filesystem::path>& arguments) {
    bool optionsEnded = false;
    for (std::size_t n = 1; n < arguments.size(); ++n) {
        const std::filesystem::path& argument = arguments[n];
        const std::string text = argument.string();
        if (!optionsEnded && text == "--") {
            optionsEnded = true;
            continue;
        }
        // After "--" a leading dash is part of a name: "-x -- -a.tap" gives "-a.tap".
        if (text.empty() || (!optionsEnded && text.front() == '-')) continue;
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        return error ? argument : absolute;
    }
    return std::nullopt;
}

}  // namespace zoka

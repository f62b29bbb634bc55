// Extraction: splits a tape file into image files, one plain file for every
// file on the tape, in a folder beside the tape file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace zoka {

class TapeFormat;

// The folder for the image files of `tapePath`: beside it, named after it
// without its last four characters ("ALIEN.TAP" gives "ALIEN"). When that
// leaves nothing, or only dots, the folder is the tape file's whole name
// followed by "_files", so it never is the tape file's folder or its parent.
std::filesystem::path ExtractionDirectory(const std::filesystem::path& tapePath);

// True when a name from a header block can be used as one file name inside
// the extraction folder: not empty, not only dots, and no /, \, : or NUL.
bool IsUsableImageName(std::span<const std::uint8_t> name);

// The work of the menu item "Extract a .TAP file": asks for a tape file in
// the open dialog and writes its image files into `directory`, or, without
// one, into ExtractionDirectory() of the chosen file. Reports every step;
// damaged blocks raise message boxes and extraction goes on.
void ExtractTapeFile(const std::optional<std::filesystem::path>& directory = std::nullopt);

// Writes the image files of a tape that has been read into `directory`,
// which exists, reporting each file's name.
void ExtractImageFiles(const TapeFormat& tape, const std::filesystem::path& directory);

}  // namespace zoka

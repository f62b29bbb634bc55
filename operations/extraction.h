// Extraction: splits a tape file into image files, one plain file for every
// file on the tape, in a folder beside the tape file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka {

class TapeFormat;

struct ExtractRequest {
    std::filesystem::path Tape;
    // Where the image files go; without one, ExtractionDirectory() of the
    // tape. A relative folder is taken from the current folder.
    std::optional<std::filesystem::path> Directory;
};

// The folder for the image files of `tapePath`: beside it, named after it
// without its last four characters ("ALIEN.TAP" gives "ALIEN"). When that
// leaves nothing, or only dots, the folder is the tape file's whole name
// followed by "_files", so it never is the tape file's folder or its parent.
std::filesystem::path ExtractionDirectory(const std::filesystem::path& tapePath);

// True when a name from a header block can be used as one file name inside
// the extraction folder: not empty, not only dots, no /, \, : or NUL, and
// not a name the system keeps for itself (IsReservedFileName: a device name
// such as CON on Windows).
bool IsUsableImageName(std::span<const std::uint8_t> name);

// Reads the tape and writes its image files into the request's folder,
// reporting every step; damaged blocks raise messages and extraction goes
// on. Complete, with Produced the folder, when every file was written;
// terminated when one could not be.
Outcome ExtractTape(const ExtractRequest& request, Reporter& reporter);

// How many files a tape holds (its header blocks) and how many of them
// were written whole under their names.
struct ExtractedFiles {
    int Files = 0;
    int Written = 0;
};

// Writes the image files of a tape that has been read into `directory`,
// which exists, reporting each file's name and every file that could not
// be written, with the reason. A file of a name that an earlier file of the
// tape has is written as NAME~2 (NAME~3...).
// `source`, the tape file itself when it lies in `directory`, is never
// replaced: an image file of its name is written as NAME~2.
ExtractedFiles ExtractImageFiles(const TapeFormat& tape, const std::filesystem::path& directory, Reporter& reporter,
                                 const std::filesystem::path& source = {});

}  // namespace zoka

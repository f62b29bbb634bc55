// What reaches the deck from outside its dialogs, before any window sees
// it: the tape file among the program's arguments, and what kind of file a
// dropped or handed-over file is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zoka {

enum class DroppedFileKind { Other, Tape, Recording };

// A ".tap" name, or a file with the tape signature, is a tape; a ".wav"
// name, or a file that starts as a RIFF WAVE file, is a recording. Names
// are compared without regard to case. Anything but a regular file is
// Other.
DroppedFileKind KindOfDroppedFile(const std::filesystem::path& path);

// The first argument after the program's name that is not an option (one
// starting with "-", until a "--"), made absolute; none when there is none.
std::optional<std::filesystem::path> TapeFileArgument(const std::vector<std::filesystem::path>& arguments);

}  // namespace zoka

// What differs between POSIX and Windows in naming and opening files. The
// program keeps file names as UTF-8 text; Windows wants them as UTF-16, and
// std::filesystem::path built from plain char text would take them in the
// ANSI code page there. One source file per system (native_file_posix.cpp,
// native_file_windows.cpp) holds the difference.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zoka {

// The path named by UTF-8 text. On Windows, text that is not valid UTF-8
// (a name from a tape, say) is taken byte for byte as Latin-1, so that every
// name still gives a path.
std::filesystem::path PathFromUtf8(std::string_view text);
// The path as UTF-8 text, for report lines and for PathFromUtf8.
std::string Utf8FromPath(const std::filesystem::path& path);

// True when the system would not make a plain file of this name in a folder
// although it holds no separator: on Windows a device name (CON, NUL, COM1,
// also with an extension), a name ending with a dot or a space (which
// Windows drops), or one holding < > " | ? * or a control character. Never
// on POSIX systems.
bool IsReservedFileName(std::string_view name);

enum class OpenMode {
    Read,             // an existing file, for reading
    CreateReplacing,  // a new or emptied file, for writing and reading back
    // A file made here and now, for writing: fails when anything has the
    // name already, a link too, so nothing already on disk is written to.
    CreateNew,
};

// Opens a file in binary mode (never a text-mode translation of line ends);
// null with errno set on failure.
std::FILE* OpenBinaryFile(const std::filesystem::path& path, OpenMode mode);

// fseek and ftell with 64-bit offsets (long has 32 bits on Windows, too few
// for a recording of more than 2 GB).
bool SeekFile(std::FILE* file, std::int64_t offset, int origin);
std::int64_t TellFile(std::FILE* file);  // -1 on failure

}  // namespace zoka

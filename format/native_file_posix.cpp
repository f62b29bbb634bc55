// POSIX: file names are bytes, which the program holds as UTF-8 text.
#include "format/native_file.h"

#include <sys/types.h>

namespace zoka {

std::filesystem::path PathFromUtf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

bool IsReservedFileName(std::string_view) { return false; }

std::FILE* OpenBinaryFile(const std::filesystem::path& path, OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return std::fopen(path.c_str(), "rb");
        case OpenMode::CreateReplacing: return std::fopen(path.c_str(), "w+b");
        // "x" is O_CREAT | O_EXCL, which also refuses a link of that name.
        case OpenMode::CreateNew: return std::fopen(path.c_str(), "wbx");
    }
    return nullptr;
}

bool SeekFile(std::FILE* file, std::int64_t offset, int origin) {
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t TellFile(std::FILE* file) { return ::ftello(file); }

}  // namespace zoka

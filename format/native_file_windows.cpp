// Windows: file names are UTF-16; the program's UTF-8 text is converted for
// every call that names a file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>

#include "format/native_file.h"

namespace zoka {

namespace {

std::wstring WideFromCodePage(std::string_view text, UINT codePage, DWORD flags) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
    std::wstring wide = WideFromCodePage(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty() && !text.empty()) {
        // Not UTF-8: each byte stands for the Latin-1 letter of its value.
        wide.assign(text.begin(), text.end());
        for (wchar_t& letter : wide) letter = static_cast<wchar_t>(static_cast<unsigned char>(letter));
    }
    return std::filesystem::path(std::move(wide));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

bool IsReservedFileName(std::string_view name) {
    if (name.empty()) return false;
    if (name.back() == '.' || name.back() == ' ') return true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
            return true;
        }
    }
    // The device names stand for the device whatever extension follows.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

namespace {

// _O_EXCL on the descriptor itself: msvcrt's fopen takes no "x" and would
// open, and empty, a file that is already there.
std::FILE* CreateNewFile(const std::filesystem::path& path) {
    const int descriptor = ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* file = ::_wfdopen(descriptor, L"wb");
    if (file == nullptr) ::_close(descriptor);
    return file;
}

}  // namespace

std::FILE* OpenBinaryFile(const std::filesystem::path& path, OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return ::_wfopen(path.c_str(), L"rb");
        case OpenMode::CreateReplacing: return ::_wfopen(path.c_str(), L"w+b");
        case OpenMode::CreateNew: return CreateNewFile(path);
    }
    return nullptr;
}

bool SeekFile(std::FILE* file, std::int64_t offset, int origin) { return ::_fseeki64(file, offset, origin) == 0; }

std::int64_t TellFile(std::FILE* file) { return ::_ftelli64(file); }

}  // namespace zoka

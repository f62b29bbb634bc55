#include "format/plain_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "format/native_file.h"

namespace zoka {

PlainFile::~PlainFile() {
    if (file_ != nullptr) std::fclose(file_);
}

PlainFile::PlainFile(PlainFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)), failed_(other.failed_) {}

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

PlainFile PlainFile::OpenRead(const std::filesystem::path& path) {
    return PlainFile(OpenBinaryFile(path, OpenMode::Read));
}

PlainFile PlainFile::Create(const std::filesystem::path& path) {
    return PlainFile(OpenBinaryFile(path, OpenMode::CreateReplacing));
}

std::int64_t PlainFile::Length() {
    if (file_ == nullptr) return -1;
    const std::int64_t here = TellFile(file_);
    if (here < 0 || !SeekFile(file_, 0, SEEK_END)) return -1;
    const std::int64_t length = TellFile(file_);
    if (!SeekFile(file_, here, SEEK_SET)) return -1;
    return length;
}

bool PlainFile::Seek(std::int64_t offset) {
    if (file_ == nullptr || !SeekFile(file_, offset, SEEK_SET)) {
        failed_ = true;
        return false;
    }
    return true;
}

std::int64_t PlainFile::SeekEnd() {
    if (file_ == nullptr || !SeekFile(file_, 0, SEEK_END)) {
        failed_ = true;
        return -1;
    }
    const std::int64_t offset = TellFile(file_);
    if (offset < 0) failed_ = true;
    return offset;
}

bool PlainFile::Read(std::span<std::uint8_t> bytes) {
    if (file_ == nullptr) return false;
    if (bytes.empty()) return true;
    return std::fread(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

std::size_t PlainFile::ReadSome(std::span<std::uint8_t> bytes) {
    if (file_ == nullptr || bytes.empty()) return 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
    if (got < bytes.size() && std::ferror(file_) != 0) failed_ = true;
    return got;
}

bool PlainFile::Write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) {
        failed_ = true;
        return false;
    }
    if (bytes.empty()) return !failed_;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return !failed_;
}

bool PlainFile::Close() {
    if (file_ == nullptr) return !failed_;
    if (std::fflush(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    PlainFile source = PlainFile::OpenRead(from);
    if (!source.IsOpen()) return false;
    PlainFile target = PlainFile::Create(to);
    if (!target.IsOpen()) return false;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const std::size_t got = source.ReadSome(buffer);
        if (got == 0) break;
        if (!target.Write(std::span(buffer.data(), got))) return false;
    }
    if (source.Failed()) return false;
    return target.Close();
}

bool DeleteFileQuietly(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::remove(path, error);
}

}  // namespace zoka

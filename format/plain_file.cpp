/*
 * Wraps a C stream with one owner and remembers its first failure. Operations that record errors
 * clear errno beforehand, so that Fail picks up their own reason and not a stale one. The failed
 * state stays set, so a writer may make many Write calls and judge them all by the result of
 * Close. CopyFileReplacing is built on this.
 */
#include "format/plain_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "format/native_file.h"

namespace zoka {

// A null stream makes an object that has already failed, with the reason the opening left in
// errno.
PlainFile::PlainFile(std::FILE* file) : file_(file) {
    if (file_ == nullptr) Fail();
}

std::string PlainFile::Problem() const { return failed_ ? SystemProblem(error_) : std::string(); }

std::string SystemProblem(std::error_code error) {
    // An unset error would read as success, so a general input/output error stands in for it.
    return error ? error.message() : std::error_code(EIO, std::generic_category()).message();
}

PlainFile::~PlainFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// The source gives up its stream, so only the new object closes it.
PlainFile::PlainFile(PlainFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), failed_(other.failed_), error_(other.error_) {}

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        failed_ = other.failed_;
        error_ = other.error_;
    }
    return *this;
}

PlainFile PlainFile::OpenRead(const std::filesystem::path& path) {
    return PlainFile(OpenBinaryFile(path, OpenMode::Read));
}

PlainFile PlainFile::Create(const std::filesystem::path& path) {
    return PlainFile(OpenBinaryFile(path, OpenMode::CreateReplacing));
}

PlainFile PlainFile::CreateNew(const std::filesystem::path& path, std::error_code& error) {
    errno = 0;
    std::FILE* file = OpenBinaryFile(path, OpenMode::CreateNew);
    // A failure that leaves errno at 0 still yields a nonzero code.
    error = file != nullptr ? std::error_code() : std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return PlainFile(file);
}

void PlainFile::Fail() {
    // errno first: nothing in between may change it.
    const int reason = errno != 0 ? errno : EIO;
    failed_ = true;
    // The first reason wins: if a write fails on a full disk and the close fails later, Problem
    // still names the full disk.
    if (!error_) error_ = std::error_code(reason, std::generic_category());
}

// Restores the position it found; a failure gives -1 without marking the file failed.
std::int64_t PlainFile::Length() {
    if (file_ == nullptr) return -1;
    const std::int64_t here = TellFile(file_);
    if (here < 0 || !SeekFile(file_, 0, SEEK_END)) return -1;
    const std::int64_t length = TellFile(file_);
    if (!SeekFile(file_, here, SEEK_SET)) return -1;
    return length;
}

bool PlainFile::Seek(std::int64_t offset) {
    errno = 0;
    if (file_ == nullptr || !SeekFile(file_, offset, SEEK_SET)) {
        Fail();
        return false;
    }
    return true;
}

std::int64_t PlainFile::SeekEnd() {
    errno = 0;
    if (file_ == nullptr || !SeekFile(file_, 0, SEEK_END)) {
        Fail();
        return -1;
    }
    const std::int64_t offset = TellFile(file_);
    if (offset < 0) Fail();
    return offset;
}

// All or nothing: a short read returns false but, unlike an error in ReadSome, does not mark the
// file failed.
bool PlainFile::Read(std::span<std::uint8_t> bytes) {
    if (file_ == nullptr) return false;
    if (bytes.empty()) return true;
    return std::fread(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

std::size_t PlainFile::ReadSome(std::span<std::uint8_t> bytes) {
    if (file_ == nullptr || bytes.empty()) return 0;
    errno = 0;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
    // Reaching the end of the file also gives a short count, so only the stream's error flag
    // counts as failure.
    if (got < bytes.size() && std::ferror(file_) != 0) Fail();
    return got;
}

bool PlainFile::Write(std::span<const std::uint8_t> bytes) {
    errno = 0;
    if (file_ == nullptr) {
        Fail();
        return false;
    }
    // After an earlier failure this returns false even when the present write succeeds.
    if (bytes.empty()) return !failed_;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail();
    return !failed_;
}

bool PlainFile::Close() {
    if (file_ == nullptr) return !failed_;
    errno = 0;
    // The flush brings out errors of data still buffered. fclose follows even if it fails, since
    // the stream must be released, and the null pointer keeps the destructor from closing it
    // again.
    if (std::fflush(file_) != 0) Fail();
    errno = 0;
    if (std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return !failed_;
}

bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::string* problem) {
    const auto fail = [problem](const PlainFile& file) {
        if (problem != nullptr) *problem = file.Problem();
        return false;
    };
    PlainFile source = PlainFile::OpenRead(from);
    if (!source.IsOpen()) return fail(source);
    PlainFile target = PlainFile::Create(to);
    if (!target.IsOpen()) return fail(target);
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const std::size_t got = source.ReadSome(buffer);
        // Zero means the end or a read error; the Failed check after the loop tells them apart.
        if (got == 0) break;
        if (!target.Write(std::span(buffer.data(), got))) return fail(target);
    }
    if (source.Failed()) return fail(source);
    // The last buffered bytes may fail only here, so the copy counts as done only after a good
    // close.
    if (!target.Close()) return fail(target);
    return true;
}

bool DeleteFileQuietly(const std::filesystem::path& path) {
    std::error_code error;
    // False both when nothing had that name and when removal failed; the reason is dropped.
    return std::filesystem::remove(path, error);
}

}  // namespace zoka

// A plain file handle: open for reading, create (replacing, or only anew),
// seek, read, write, close. Every failed transfer is remembered with the
// system's reason for the first, so a writer can check once at the end that
// everything reached the disk and say why not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace zoka {

class PlainFile {
public:
    PlainFile() = default;
    ~PlainFile();
    PlainFile(PlainFile&& other) noexcept;
    PlainFile& operator=(PlainFile&& other) noexcept;
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    static PlainFile OpenRead(const std::filesystem::path& path);
    static PlainFile Create(const std::filesystem::path& path);  // replaces a file
    // A file that did not exist: never an existing file, never through a
    // link. When it can't be made, `error` says why.
    static PlainFile CreateNew(const std::filesystem::path& path, std::error_code& error);

    bool IsOpen() const { return file_ != nullptr; }
    bool Failed() const { return failed_; }
    // The system's reason for the first failure, once there was one.
    std::error_code Error() const { return error_; }
    // The same as report lines give it: "No space left on device". Empty
    // while nothing failed.
    std::string Problem() const;

    // Length of the file in bytes, or -1.
    std::int64_t Length();
    bool Seek(std::int64_t offset);
    // Seeks to the end; returns the offset there, or -1.
    std::int64_t SeekEnd();
    // Reads exactly bytes.size() bytes; false on a short read.
    bool Read(std::span<std::uint8_t> bytes);
    // Reads up to bytes.size() bytes; the count read, 0 at the end.
    std::size_t ReadSome(std::span<std::uint8_t> bytes);
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes and closes; false if anything written was lost.
    bool Close();

private:
    // A null `file` is a file that could not be opened, for the reason in errno.
    explicit PlainFile(std::FILE* file);
    // Marks the file failed, keeping errno as the reason unless there is one.
    void Fail();

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::error_code error_;
};

// Copies `from` onto `to`, replacing it; false if the copy is incomplete,
// with the system's reason in `problem` when one is given.
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::string* problem = nullptr);

// The text of a system error, as report lines give it.
std::string SystemProblem(std::error_code error);
bool DeleteFileQuietly(const std::filesystem::path& path);

}  // namespace zoka

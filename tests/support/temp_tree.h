// A fresh folder for one test, removed afterwards, and small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zoka::test {

using Bytes = std::vector<std::uint8_t>;

class TempTree {
public:
    TempTree() {
        std::random_device random;
        // Two random numbers in the name keep tests that run at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() /
                ("zoka-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    ~TempTree() {
        std::error_code error;
        // A test may have taken away write permission on the root, which would stop its entries
        // from being deleted, so the owner's rights come back first. Both calls take an error code
        // because a destructor must not throw.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(root_, error);
    }
    // A copy would remove the folder while the other object still uses it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path operator/(const std::string& name) const { return root_ / name; }
    // The root as a folder name with a trailing separator, like TempDir.
    std::string Folder() const { return root_.string() + "/"; }

private:
    std::filesystem::path root_;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened gives no bytes, just like an empty one; BlocksOf then finds no
// blocks.
inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    // Keeps the low 8 bits of each 32-bit output: 0x12345678 gives 0x78. The standard fixes
    // mt19937's sequence, so a seed repeats its bytes everywhere.
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

}  // namespace zoka::test

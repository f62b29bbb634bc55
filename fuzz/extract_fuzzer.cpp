// Extracts any bytes as a tape file into a folder, as the deck's menu item
// does once it has read the tape, and checks that nothing is written
// anywhere else. The input is parsed from memory; the image files need a
// folder, so one scratch folder serves the whole run and is emptied after
// each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

#include "format/native_file.h"
#include "format/tape_format.h"
#include "operations/extraction.h"
#include "operations/temp_folder.h"
#include "silent_reporter.h"

namespace fs = std::filesystem;

namespace {

// The run's scratch folder and the extraction folder inside it; removed
// when the run ends.
class ScratchFolder {
public:
    ScratchFolder() : root_(zoka::PathFromUtf8(zoka::MakeRunTempFolder())) {
        std::error_code error;
        if (root_.empty() || !fs::create_directory(root_ / "images", error)) {
            std::fprintf(stderr, "no temporary folder\n");
            std::abort();
        }
        root_ = root_.parent_path();
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zoka;
    static const ScratchFolder scratch;
    const fs::path folder = scratch.Root() / "images";
    std::error_code error;

    fuzz::SilentReporter reporter;
    const TapeFormat tape = TapeFormat::Parse(std::span(data, size));
    ExtractImageFiles(tape, folder, reporter);

    for (const auto& entry : fs::directory_iterator(scratch.Root(), error)) {
        if (entry.path() != folder) {
            std::fprintf(stderr, "written outside the extraction folder: %s\n", entry.path().string().c_str());
            std::abort();
        }
    }
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().parent_path() != folder) {
            std::fprintf(stderr, "not an image file: %s\n", entry.path().string().c_str());
            std::abort();
        }
        fs::remove(entry.path(), error);
    }
    return 0;
}

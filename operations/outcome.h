// How an operation ended, and what it left behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zoka {

// The closing line an operation reported: "Process complete",
// "Process TERMINATED" or "Process aborted" (nothing found).
enum class Ending { Complete, Terminated, Aborted };

struct Outcome {
    Ending End = Ending::Terminated;
    // What the operation made for the user: the saved tape, the folder of
    // image files, the audio file to play.
    std::filesystem::path Produced;
    // Every file saved, when the result was saved as several (Produced first).
    std::vector<std::filesystem::path> Parts;
    // The temporary file the operation wrote its result to, once it tried;
    // it stays there when the result was not saved under a name of its own.
    std::filesystem::path TempFile;

    bool Complete() const { return End == Ending::Complete; }
};

// Asks where a result is to be saved; nothing when the user declines.
using ChooseSaveName = std::function<std::optional<std::filesystem::path>()>;

}  // namespace zoka

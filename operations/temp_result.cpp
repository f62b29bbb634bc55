#include "operations/temp_result.h"

#include <random>
#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "operations/temp_folder.h"

namespace zoka {

namespace fs = std::filesystem;

fs::path TempFilePath(const fs::path& folder, std::string_view name) {
    if (folder.empty()) return {};
    return folder / name;
}

std::string PartialNamePrefix() { return ".~zoka-" + ProcessIdText() + "-"; }

fs::path PartialPathBeside(const fs::path& to) {
    std::error_code error;
    std::random_device random;
    const std::string prefix = PartialNamePrefix();
    fs::path partial;
    do {
        partial = to.parent_path() / (prefix + std::to_string(random() % 1000000) + kPartialSuffix);
    } while (fs::exists(partial, error));
    return partial;
}

bool RenameOnto(const fs::path& partial, const fs::path& to) {
    std::error_code error;
    fs::rename(partial, to, error);
    if (!error) return true;
    DeleteFileQuietly(partial);
    return false;
}

bool SaveOnto(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (fs::is_directory(to, error)) return false;
    const fs::path partial = PartialPathBeside(to);
    if (!CopyFileReplacing(from, partial)) {
        DeleteFileQuietly(partial);
        return false;
    }
    return RenameOnto(partial, to);
}

Outcome OfferResult(Reporter& reporter, const fs::path& temp, const ChooseSaveName& chooseName, SaveWording wording) {
    const bool recording = wording == SaveWording::Recording;
    Outcome outcome;
    outcome.TempFile = temp;
    if (recording) reporter.Line("..Saving TEMP file");
    const std::optional<fs::path> chosen = chooseName ? chooseName() : std::nullopt;
    if (!chosen) {
        // The result stays in the temporary folder.
        reporter.Line(recording ? "..File not saved" : "File not saved");
        reporter.Line(kProcessComplete);
        outcome.End = Ending::Complete;
        return outcome;
    }
    // Chosen under its own name, the temporary file is the result already.
    std::error_code error;
    const bool alreadyThere = fs::equivalent(temp, *chosen, error);
    if (!alreadyThere && !SaveOnto(temp, *chosen)) {
        // The result stays in the temporary folder, so nothing is lost.
        reporter.Line(recording ? "..File not saved: can't write " + Utf8FromPath(*chosen) : "File not saved");
        reporter.Line(kProcessTerminated);
        outcome.End = Ending::Terminated;
        return outcome;
    }
    if (!alreadyThere) {
        DeleteFileQuietly(temp);
        outcome.TempFile.clear();
    }
    outcome.Produced = *chosen;
    reporter.Line(recording ? "..File: " + Utf8FromPath(*chosen) + " saved"
                            : "File: " + Utf8FromPath(chosen->filename()) + " saved");
    reporter.Line(kProcessComplete);
    outcome.End = Ending::Complete;
    return outcome;
}

}  // namespace zoka

/*
 * Takes finished temporary files to the names a user chooses, so that a target holds either its
 * old content or a complete copy. OfferResults leads: it asks for a name, checks each part's name
 * against the inputs, then hands the parts to SaveOnto one by one. SaveOnto copies to a partial
 * file beside the target and lets RenameOnto put it in place. Reasons for failure come back as
 * text, and the Outcome tells the caller which temporary file still holds a result.
 */
#include "operations/temp_result.h"

#include <random>
#include <system_error>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "operations/reporter.h"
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
        // The number is not padded: 42 gives a name ending in "-42.part". When exists() fails it
        // returns false, which ends the loop, so the copy that follows meets the trouble.
        partial = to.parent_path() / (prefix + std::to_string(random() % 1000000) + kPartialSuffix);
    } while (fs::exists(partial, error));
    return partial;
}

bool RenameOnto(const fs::path& partial, const fs::path& to) {
    std::error_code error;
    return RenameOnto(partial, to, error);
}

bool RenameOnto(const fs::path& partial, const fs::path& to, std::error_code& error) {
    fs::rename(partial, to, error);
    if (!error) return true;
    // The delete is not given `error`, which still holds the rename's reason for the caller.
    DeleteFileQuietly(partial);
    return false;
}

bool SaveOnto(const fs::path& from, const fs::path& to, std::string* problem) {
    std::error_code error;
    // Tested before the copy, so that a folder as target costs no writing. A target that doesn't
    // exist yet gives false here and goes on.
    if (fs::is_directory(to, error)) {
        if (problem != nullptr) *problem = "Is a directory";
        return false;
    }
    const fs::path partial = PartialPathBeside(to);
    // A copy that broke off may have left part of the file behind, hence the delete.
    if (!CopyFileReplacing(from, partial, problem)) {
        DeleteFileQuietly(partial);
        return false;
    }
    std::error_code renameError;
    // RenameOnto has removed the partial file itself when it fails; only the reason is left to
    // pass on.
    if (RenameOnto(partial, to, renameError)) return true;
    if (problem != nullptr) *problem = SystemProblem(renameError);
    return false;
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // A missing file makes this fail or give false. The comparison then falls to the text of the
    // paths, where "x/../a.tap" equals "a.tap" but links are not resolved.
    if (fs::equivalent(a, b, error) && !error) return true;
    const fs::path absoluteA = fs::absolute(a, error).lexically_normal();
    if (error) return false;
    const fs::path absoluteB = fs::absolute(b, error).lexically_normal();
    return !error && absoluteA == absoluteB;
}

bool RefuseInputAsTarget(Reporter& reporter, const fs::path& target, const std::string& what,
                         const std::vector<InputFile>& inputs) {
    for (const InputFile& input : inputs) {
        if (!IsSameFile(target, input.Path)) continue;
        reporter.Line(".." + what + " is the same file as " + input.Name);
        reporter.Line(kProcessTerminated);
        return true;
    }
    return false;
}

fs::path PartName(const fs::path& chosen, std::size_t n) {
    if (n <= 1) return chosen;
    // For "a/tape.tap" and 3: stem "tape", then "-3", then ".tap", beside the original as
    // "a/tape-3.tap".
    fs::path name = chosen.stem();
    name += "-" + std::to_string(n);
    name += chosen.extension();
    return chosen.parent_path() / name;
}

Outcome OfferResult(Reporter& reporter, const fs::path& temp, const ChooseSaveName& chooseName, SaveWording wording) {
    return OfferResults(reporter, {{temp}, chooseName, wording, true, {}});
}

Outcome OfferResults(Reporter& reporter, const ResultOffer& offer) {
    const bool recording = offer.Wording == SaveWording::Recording;
    Outcome outcome;
    outcome.TempFile = offer.Temps.empty() ? fs::path() : offer.Temps.front();
    // Captures `outcome` by reference, so what is set before the call is in the returned copy.
    const auto close = [&](bool saved) {
        outcome.End = saved && offer.Whole ? Ending::Complete : Ending::Terminated;
        reporter.Line(outcome.End == Ending::Complete ? kProcessComplete : kProcessTerminated);
        return outcome;
    };
    if (recording) reporter.Line("..Saving TEMP file");
    const std::optional<fs::path> chosen = offer.ChooseName ? offer.ChooseName() : std::nullopt;
    if (!chosen) {
        // The result stays in the temporary folder.
        reporter.Line(recording ? "..File not saved" : "File not saved");
        return close(true);
    }
    // Every name is checked before any part is saved.
    for (std::size_t n = 1; n <= offer.Temps.size(); ++n) {
        // With "tape.tap" chosen for two parts, an input "tape-2.tap" refuses the whole save,
        // though the first name is free.
        for (const InputFile& input : offer.Inputs) {
            if (!IsSameFile(PartName(*chosen, n), input.Path)) continue;
            reporter.Line("..TAPE is the same file as " + input.Name);
            reporter.Line(recording ? "..File not saved" : "File not saved");
            return close(false);
        }
    }
    for (std::size_t n = 1; n <= offer.Temps.size(); ++n) {
        const fs::path& temp = offer.Temps[n - 1];
        const fs::path target = PartName(*chosen, n);
        // Chosen under its own name, the temporary file is the result already.
        std::error_code error;
        const bool alreadyThere = fs::equivalent(temp, target, error);
        std::string problem;
        if (!alreadyThere && !SaveOnto(temp, target, &problem)) {
            // The result stays in the temporary folder, so nothing is lost.
            reporter.Line(recording ? "..File not saved: can't write " + Utf8FromPath(target) + ": " + problem
                                    : "File not saved: " + Utf8FromPath(target) + ": " + problem);
            // Parts saved earlier stay on disk and in Parts; TempFile now names the first one that
            // wasn't.
            outcome.TempFile = temp;
            return close(false);
        }
        // Deleting a file chosen under its own name would delete the result.
        if (!alreadyThere) DeleteFileQuietly(temp);
        if (n == 1) outcome.Produced = target;
        outcome.Parts.push_back(target);
        reporter.Line(recording ? "..File: " + Utf8FromPath(target) + " saved"
                                : "File: " + Utf8FromPath(target.filename()) + " saved");
    }
    outcome.TempFile.clear();
    return close(true);
}

}  // namespace zoka

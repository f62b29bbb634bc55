// Results are written to a temporary file in the private temporary folder
// first, then saved under the name the user chooses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka {

inline constexpr char kTempTapeName[] = "~zokamp.tap";
inline constexpr char kTempWaveName[] = "~zokamp.wav";
inline constexpr char kPartialSuffix[] = ".part";

// ".~zoka-<process id>-": how the names of this process's partial files begin.
std::string PartialNamePrefix();

// `name` in the temporary folder `folder`; an empty path (under which no
// file can be created) when there is no temporary folder, so a temporary
// file never lands in the current folder instead.
std::filesystem::path TempFilePath(const std::filesystem::path& folder, std::string_view name);

// A free hidden name beside `to` for a file that is to be renamed onto it:
// in its folder, so the rename stays on its disk. The name is
// PartialNamePrefix() + six digits + kPartialSuffix: the process id in it
// lets the process find its own partial files when it is interrupted.
std::filesystem::path PartialPathBeside(const std::filesystem::path& to);
// Renames the complete `partial` onto `to`; on failure `partial` is removed
// and `to` is left as it was. A link named `to` is replaced, never followed.
bool RenameOnto(const std::filesystem::path& partial, const std::filesystem::path& to);
// The same, keeping the system's reason for a failure in `error`.
bool RenameOnto(const std::filesystem::path& partial, const std::filesystem::path& to, std::error_code& error);

// Copies `from` onto another file `to` so that `to` is either the complete
// copy or left as it was: the copy is written beside `to` and renamed onto
// it. On failure `problem` (when given) holds the system's reason.
bool SaveOnto(const std::filesystem::path& from, const std::filesystem::path& to, std::string* problem = nullptr);

// True when `a` and `b` name one file: the same file on disk (through links
// too), or, when either is not there yet, the same absolute path.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A file an operation reads, and how a refusal names it: {path, "the recording"}.
struct InputFile {
    std::filesystem::path Path;
    std::string Name;
};

// When `target` is one of `inputs`, reports "..WHAT is the same file as
// NAME" and "Process TERMINATED" and returns true: an input is never
// replaced by what was made from it.
bool RefuseInputAsTarget(Reporter& reporter, const std::filesystem::path& target, const std::string& what,
                         const std::vector<InputFile>& inputs);

// The name of part `n` (from 1) of a result saved as several files: the
// chosen name itself for the first, then NAME-2.tap, NAME-3.tap beside it.
std::filesystem::path PartName(const std::filesystem::path& chosen, std::size_t n);

// How the lines around the save read.
enum class SaveWording {
    Recording,  // "..Saving TEMP file", "..File: PATH saved", "..File not saved"
    Build,      // "File: NAME saved", "File not saved"
};

// The result is in `temp`: asks for a name, saves it there (the temporary
// file goes once saved, and stays otherwise), reports the lines and the
// closing line. Declining is complete; a failed save is terminated.
Outcome OfferResult(Reporter& reporter, const std::filesystem::path& temp, const ChooseSaveName& chooseName,
                    SaveWording wording);

// What an offer of a result in one or more temporary files needs.
struct ResultOffer {
    std::vector<std::filesystem::path> Temps;  // the parts of the result, in order
    ChooseSaveName ChooseName;                 // asked once, for the first part
    SaveWording Wording = SaveWording::Recording;
    // False when the result lacks something its input held (reported
    // already): saved or not, the operation then ends terminated.
    bool Whole = true;
    std::vector<InputFile> Inputs;  // never replaced by a part
};

// Asks for a name and saves every part under it (PartName), reporting each;
// the closing line says Complete only when the result is whole and every
// part was saved (or the user declined to save it). A part that can't be
// saved stays in the temporary folder, as do the parts after it.
Outcome OfferResults(Reporter& reporter, const ResultOffer& offer);

}  // namespace zoka

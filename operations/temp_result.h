// Results are written to a temporary file in the private temporary folder
// first, then saved under the name the user chooses.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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
// and `to` is left as it was.
bool RenameOnto(const std::filesystem::path& partial, const std::filesystem::path& to);

// Copies `from` onto another file `to` so that `to` is either the complete
// copy or left as it was: the copy is written beside `to` and renamed onto it.
bool SaveOnto(const std::filesystem::path& from, const std::filesystem::path& to);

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

}  // namespace zoka

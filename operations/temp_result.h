// Results are written to a temporary file in the private temporary folder
// first, then saved under the name the user chooses.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "operations/outcome.h"
#include "operations/reporter.h"

namespace zoka {

inline constexpr char kTempTapeName[] = "~zokamp.tap";
inline constexpr char kTempWaveName[] = "~zokamp.wav";

// `name` in the temporary folder `folder`; an empty path (under which no
// file can be created) when there is no temporary folder, so a temporary
// file never lands in the current folder instead.
std::filesystem::path TempFilePath(const std::filesystem::path& folder, std::string_view name);

// A free hidden name beside `to` for a file that is to be renamed onto it:
// in its folder, so the rename stays on its disk.
std::filesystem::path PartialPathBeside(const std::filesystem::path& to);
// Renames the complete `partial` onto `to`; on failure `partial` is removed
// and `to` is left as it was. A link named `to` is replaced, never followed.
bool RenameOnto(const std::filesystem::path& partial, const std::filesystem::path& to);
// The same, keeping the system's reason for a failure in `error`.
bool RenameOnto(const std::filesystem::path& partial, const std::filesystem::path& to, std::error_code& error);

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

// The private per-user folder that holds the temporary files
// "~zokamp.wav" and "~zokamp.tap".
#pragma once

#include <string>

namespace zoka {

// Returns the folder as UTF-8 text with a trailing separator, creating it
// when needed. On POSIX systems: $XDG_RUNTIME_DIR/zoka/ when that variable
// is set, else <system temporary folder>/zoka-<user id>/; it must be a real
// directory (not a link) owned by the user, and its mode is set to 0700. On
// Windows: %LOCALAPPDATA%\ZOKA\Temp\; it must be a real folder (not a
// reparse point) owned by the user, and its access list is set to let in
// the user alone. (temp_folder_posix.cpp, temp_folder_windows.cpp.)
// Returns an empty string when no such folder can be had, so that creating
// a file in it fails and is reported by the caller.
std::string PrivateTempFolder();

// Makes a fresh folder of its own inside PrivateTempFolder() (for a
// command-line run that must not meet another run's temporary files).
// Empty on failure. Ends with a separator.
std::string MakeRunTempFolder();

}  // namespace zoka

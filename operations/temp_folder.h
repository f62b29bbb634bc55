// The private per-user folder that holds the temporary files
// "~zokamp.wav" and "~zokamp.tap".
#pragma once

#include <string>

namespace zoka {

// Returns the folder with a trailing separator, creating it when needed:
// $XDG_RUNTIME_DIR/zoka/ when that variable is set, else
// <system temporary folder>/zoka-<user id>/. The folder must be a real
// directory (not a link) owned by the user; its mode is set to 0700.
// Returns an empty string when no such folder can be had, so that creating
// a file in it fails and is reported by the caller.
std::string PrivateTempFolder();

// Makes a fresh folder of its own inside PrivateTempFolder() (for a
// command-line run that must not meet another run's temporary files).
// Empty on failure. Ends with a separator.
std::string MakeRunTempFolder();

}  // namespace zoka

// The private per-user folder that holds the temporary files
// "~zokamp.wav" and "~zokamp.tap", and the run folders made inside it.
#pragma once

#include <string>

namespace zoka {

// A temporary folder, or why there is none.
struct TempFolderResult {
    std::string Folder;   // UTF-8, with a trailing separator; empty when refused
    std::string Problem;  // a report line without its "..", when Folder is empty
};

// Finds the folder, creating it when needed. On POSIX systems:
// $XDG_RUNTIME_DIR/zoka/ when that variable is set, else <system temporary
// folder>/zoka-<user id>/; it must be a real directory (not a link) owned by
// the user, and its mode is set to 0700. On Windows: %LOCALAPPDATA%\ZOKA\Temp\;
// it must be a real folder (not a reparse point) owned by the user, and its
// access list is set to let in the user alone. (temp_folder_posix.cpp,
// temp_folder_windows.cpp.) When no such folder can be had, Problem says why:
// "Private temporary folder refused: PATH is a symbolic link".
TempFolderResult OpenPrivateTempFolder();

// Makes a fresh folder "run-<process id>-XXXXXX" of its own inside the
// private folder (for a command-line run that must not meet another run's
// temporary files). The process id in the name lets a later run tell the
// folders of processes that ended without removing theirs.
TempFolderResult CreateRunTempFolder();

// The folders alone, empty when refused, so that creating a file in them
// fails and is reported by the caller.
inline std::string PrivateTempFolder() { return OpenPrivateTempFolder().Folder; }
inline std::string MakeRunTempFolder() { return CreateRunTempFolder().Folder; }

// Removes the run folders in the private folder whose process no longer
// exists: what runs killed outright (or a crash) left behind. The folder of
// a live process stays, links are never followed, and run folders named
// without a process id are left alone. Does nothing when the private folder
// is missing or refused, and never creates it.
void RemoveRunFoldersOfEndedProcesses();

// This process's id as decimal text, the mark of its run folder and of the
// partial files it writes beside its targets.
std::string ProcessIdText();

}  // namespace zoka

// What an interrupted zoka-tape removes before it ends. A run names the
// folders it writes into: its run folder (removed whole) and the folders of
// its targets, where the operations write a result beside its target as a
// partial file ".~zoka-<pid>-NNNNNN.part" before renaming it (see
// PartialPathBeside). The partial names carry the process id, so the
// operations need to tell nobody which files they made: an interrupted run
// removes the files of its own id in the folders it named, and no other.
//
// The interruption itself is caught where the systems differ
// (StartInterruptCleanup in process_posix.cpp, process_windows.cpp); both
// run RemoveLeftovers on a thread of its own, never inside a signal
// handler, so it may lock, allocate and use std::filesystem freely. The
// registry lives here in the command line, so the operations keep no
// global state.
#pragma once

#include <filesystem>

#include "operations/temp_folder.h"

namespace zoka::cli {

// Makes this run's temporary folder (CreateRunTempFolder) and watches it:
// removed whole on an interruption, until ForgetRunFolder. Made and
// watched under one lock, so an interruption never falls between the two.
TempFolderResult MakeWatchedRunFolder();
void ForgetRunFolder(const std::filesystem::path& folder);

// This process's partial files in `folder` are removed on an interruption.
void WatchTargetFolder(const std::filesystem::path& folder);

// Removes what the watched folders hold of this run, for a process that
// ends right after: the registry stays locked, so the run can't make a new
// folder in between. Safe to call from any thread while the run goes on.
void RemoveLeftovers();

}  // namespace zoka::cli

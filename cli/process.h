// What differs between systems when zoka-tape starts: how its arguments
// arrive, how its standard output and error take text, and how it learns
// that it is interrupted (process_posix.cpp, process_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace zoka::cli {

// The command line as UTF-8 text, the program's name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error write the bytes they are given, the same as on
// every system: lines end with "\n" alone.
void PrepareStandardStreams();

// From here on an interruption (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C,
// Ctrl+Break, the console closed) first removes what the run leaves behind
// (RemoveLeftovers, interrupt_cleanup.h) and then ends the process as the
// interruption would have: on POSIX by the same signal, on Windows with
// STATUS_CONTROL_C_EXIT. Called first thing, before any other thread starts.
void StartInterruptCleanup();

}  // namespace zoka::cli

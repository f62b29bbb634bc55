// What differs between systems when zoka-tape starts: how its arguments
// arrive and how its standard output and error take text
// (process_posix.cpp, process_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace zoka::cli {

// The command line as UTF-8 text, the program's name first.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error write the bytes they are given, the same as on
// every system: lines end with "\n" alone.
void PrepareStandardStreams();

}  // namespace zoka::cli

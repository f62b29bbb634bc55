// POSIX: the arguments are the bytes given, and the streams add nothing.
#include "cli/process.h"

namespace zoka::cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareStandardStreams() {}

}  // namespace zoka::cli

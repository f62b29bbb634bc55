// The zoka-tape commands. Each takes its arguments (after the command name)
// and returns the exit status; a usage error returns kUsageError.
#pragma once

#include <string>
#include <vector>

namespace zoka::cli {

inline constexpr int kUsageError = 2;
using Arguments = std::vector<std::string>;

int Info(const Arguments& args);
int Encode(const Arguments& args);
int Decode(const Arguments& args);
int Extract(const Arguments& args);
int Build(const Arguments& args);
int Verify(const Arguments& args);
int Recover(const Arguments& args);

}  // namespace zoka::cli

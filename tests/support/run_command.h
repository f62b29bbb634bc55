// Runs a command through the shell and collects its output and exit status.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zoka::test {

struct CommandResult {
    int Status = -1;
    std::string Out;
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(Out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Single-quotes `text` for the shell.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `command`; standard output goes to Out, standard error to `errFile`
// when given, else it is dropped.
inline CommandResult Run(const std::string& command, const std::string& errFile = "/dev/null") {
    CommandResult result;
    std::FILE* pipe = ::popen((command + " 2>" + Quote(errFile)).c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        result.Out.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace zoka::test

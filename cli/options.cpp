/*
 * Splits a command's arguments into files and options, each option with a value. Problems are
 * reported here and returned as nullopt, so callers need only return a usage error.
 */
#include "cli/options.h"

#include <algorithm>
#include <iostream>

#include "operations/reporter.h"

namespace zoka::cli {

std::optional<CommandArguments> ReadArguments(const Arguments& args, std::initializer_list<std::string_view> known) {
    CommandArguments read;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& argument = args[i];
        // A lone "-" and an empty argument count as files.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            read.Files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        // Without "=" find gives npos, and substr then takes the whole argument.
        const std::string name = argument.substr(0, equals);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            std::cerr << "zoka-tape: unknown option '" << VisibleText(argument) << "'\n";
            return std::nullopt;
        }
        if (equals != std::string::npos) {
            read.Options[name] = argument.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like: "--speed --from" sets the speed
            // to "--from".
            read.Options[name] = args[++i];
        } else {
            std::cerr << "zoka-tape: " << name << " needs a value\n";
            return std::nullopt;
        }
        // Catches "--speed=" and an empty following argument.
        if (read.Options[name].empty()) {
            std::cerr << "zoka-tape: " << name << " needs a value\n";
            return std::nullopt;
        }
    }
    return read;
}

bool AsksForHelp(const Arguments& args) {
    for (const std::string& argument : args) {
        // Later arguments are files, even one named "-h".
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

}  // namespace zoka::cli

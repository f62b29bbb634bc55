// The options of a zoka-tape command, read as Unix programs read them:
// "--name VALUE" or "--name=VALUE", "--" ends the options, and anything
// else that starts with "-" (except "-" alone) is an option that is not
// known. Problems are named on standard error.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace zoka::cli {

struct CommandArguments {
    std::vector<std::string> Files;              // in the order given
    std::map<std::string, std::string> Options;  // "--plot" -> "out.svg"; the last one given counts
};

// Reads `args` for a command whose options (each taking a value) are
// `known`; nothing when they are not right, said on standard error.
std::optional<CommandArguments> ReadArguments(const Arguments& args, std::initializer_list<std::string_view> known);

// True when `argument` asks for help and stands before any "--".
bool AsksForHelp(const Arguments& args);

}  // namespace zoka::cli

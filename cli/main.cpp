// zoka-tape: the tape operations of the ZOKA deck on the command line.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/process.h"
#include "operations/temp_folder.h"

namespace {

// One row of the command table. The run function receives only the arguments after the command
// name and returns the process's exit status.
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const zoka::cli::Arguments&);
};

// Lookup, the command list and the single-command usage all read this table, so a row added here
// appears in all three. The printing code indents only the first line of a summary, which is why
// further lines carry their own six spaces.
constexpr Command kCommands[] = {
    {"info", "info TAPE",
     "read a tape file and list its blocks, then its files with where each starts\n"
     "      and how long it lasts at each speed",
     zoka::cli::Info},
    {"encode", "encode [--speed half|normal|max] [--from NAME|N] TAPE WAV",
     "build the playback signal of a tape file; with --from, from that file on\n"
     "      (its name as info shows it, or N for the Nth file)",
     zoka::cli::Encode},
    {"decode", "decode WAV TAPE", "decode a recording (8-bit mono, 44100 Hz) into a tape file", zoka::cli::Decode},
    {"extract", "extract TAPE [DIR]", "split a tape file into its files, in DIR or a folder beside TAPE",
     zoka::cli::Extract},
    {"build", "build TAPE FILE...", "build a tape file from files, in the order given", zoka::cli::Build},
    {"verify", "verify TAPE", "check every block and chunk of a tape file, CRCs included", zoka::cli::Verify},
    {"recover", "recover [--plot FILE.svg] WAV... TAPE",
     "recover the blocks of any PCM WAV recording (8 to 32-bit, mono or stereo, any rate, speed or level);\n"
     "      several recordings of one tape are merged chunk by chunk;\n"
     "      exit status 0 when every chunk passes its CRC, 1 when some fail, 3 when nothing is found",
     zoka::cli::Recover},
};

// The usage of one command: its line of the command list, then what it does.
void PrintCommandUsage(const Command& command, std::ostream& out) {
    out << "Usage: zoka-tape " << command.usage << "\n      " << command.summary << '\n';
}

// Names must match in full, with no abbreviations. The pointer leads into the constant table, so
// it stays valid for the whole run; null means an unknown name.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool IsHelpOption(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// The caller picks the stream: standard output when help was asked for, standard error when the
// arguments were wrong.
void PrintUsage(std::ostream& out) {
    out << "Usage: zoka-tape COMMAND ARGUMENTS\n\nCommands:\n";
    for (const Command& command : kCommands) {
        out << "  " << command.usage << "\n      " << command.summary << '\n';
    }
    out << "\nReport lines go to standard output. Exit status: 0 complete, 1 terminated or\n"
           "refused, 2 usage error, 3 aborted (nothing found).\n";
}

}  // namespace

int main(int argc, char** argv) {
    zoka::cli::PrepareStandardStreams();
    // Started before any command runs, so it is in place by the time a run folder or partial file
    // can exist.
    zoka::cli::StartInterruptCleanup();
    const std::vector<std::string> arguments = zoka::cli::CommandLineArguments(argc, argv);
    // The command name is at index 1, so a count below 2 means none was given; "zoka-tape info
    // a.tap" counts 3.
    const std::size_t count = arguments.size();
    if (count >= 2 && IsHelpOption(arguments[1])) {
        PrintUsage(std::cout);
        return 0;
    }
    // Recognised only in first place; after a command name it goes to that command like any other
    // argument.
    if (count >= 2 && arguments[1] == "--version") {
        std::cout << "zoka-tape " << ZOKA_VERSION << '\n';
        return 0;
    }
    if (count < 2) {
        PrintUsage(std::cerr);
        return zoka::cli::kUsageError;
    }
    if (arguments[1] == "help") {
        if (count == 2) {
            PrintUsage(std::cout);
            return 0;
        }
        // Only a count of exactly 3 is looked up. With more arguments command stays null, and just
        // the usage line of help is printed; an unknown name is reported first.
        const Command* command = count == 3 ? FindCommand(arguments[2]) : nullptr;
        if (command == nullptr) {
            if (count == 3) std::cerr << "zoka-tape: unknown command '" << arguments[2] << "'\n";
            std::cerr << "Usage: zoka-tape help [COMMAND]\n";
            return zoka::cli::kUsageError;
        }
        PrintCommandUsage(*command, std::cout);
        return 0;
    }
    if (const Command* command = FindCommand(arguments[1])) {
        // "--help" anywhere after the command (before "--") asks for its
        // usage, and runs nothing.
        const zoka::cli::Arguments args(arguments.begin() + 2, arguments.end());
        if (zoka::cli::AsksForHelp(args)) {
            PrintCommandUsage(*command, std::cout);
            return 0;
        }
        // What runs killed outright left behind goes before this run adds its own.
        zoka::RemoveRunFoldersOfEndedProcesses();
        // Help has returned by now, so asking for usage removes no folders.
        const int status = command->run(args);
        // A command signals wrong arguments by returning kUsageError, and its usage is added here
        // in one place. A command that returned that value for another failure would get the usage
        // line as well.
        if (status == zoka::cli::kUsageError) std::cerr << "Usage: zoka-tape " << command->usage << '\n';
        return status;
    }
    // An unknown option in first place, such as "-x", also ends here.
    std::cerr << "zoka-tape: unknown command '" << arguments[1] << "'\n";
    PrintUsage(std::cerr);
    return zoka::cli::kUsageError;
}

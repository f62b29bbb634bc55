// zoka-tape extract, build and verify: the deck's conversion menu items,
// with the files given on the command line.
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "format/native_file.h"
#include "operations/building.h"
#include "operations/extraction.h"
#include "operations/verification.h"

namespace zoka::cli {

namespace fs = std::filesystem;

int Extract(const Arguments& args) {
    if (args.empty() || args.size() > 2) return kUsageError;
    ExtractRequest request;
    request.Tape = Absolute(args[0]);
    if (args.size() == 2) request.Directory = Absolute(args[1]);
    ConsoleReporter reporter;
    return ExitStatus(ExtractTape(request, reporter).End);
}

int Build(const Arguments& args) {
    if (args.size() < 2) return kUsageError;
    BuildRequest request;
    for (std::size_t i = 1; i < args.size(); ++i) request.Files.push_back(Absolute(args[i]));
    const fs::path target = Absolute(args[0]);
    WatchTargetFolder(target.parent_path());
    request.ChooseName = [&] { return std::optional(target); };
    ConsoleReporter reporter;
    RunTempFolder temp;
    request.TempFolder = temp.Path();
    const Outcome outcome = BuildTape(request, reporter);
    // A tape that could not be saved under its name stays in the temporary folder.
    std::error_code error;
    if (outcome.End == Ending::Terminated && !outcome.TempFile.empty() && fs::exists(outcome.TempFile, error)) {
        temp.Keep();
    }
    return ExitStatus(outcome.End);
}

int Verify(const Arguments& args) {
    if (args.size() != 1) return kUsageError;
    ConsoleReporter reporter;
    const std::optional<VerifySummary> summary = VerifyTapeFile(PathFromUtf8(args[0]), reporter);
    return summary && summary->Problems == 0 ? 0 : 1;
}

}  // namespace zoka::cli

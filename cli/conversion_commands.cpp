// zoka-tape extract, build and verify: the deck's conversion menu items,
// with the files given on the command line.
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "cli/options.h"
#include "format/native_file.h"
#include "operations/building.h"
#include "operations/extraction.h"
#include "operations/temp_result.h"
#include "operations/verification.h"

namespace zoka::cli {

namespace fs = std::filesystem;

int Extract(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {});
    if (!read || read->Files.empty() || read->Files.size() > 2) return kUsageError;
    ExtractRequest request;
    request.Tape = Absolute(read->Files[0]);
    if (read->Files.size() == 2) request.Directory = Absolute(read->Files[1]);
    // Image files are written beside their names in the folder, then renamed.
    WatchTargetFolder(request.Directory ? *request.Directory : ExtractionDirectory(request.Tape));
    ConsoleReporter reporter;
    return ExitStatus(ExtractTape(request, reporter).End);
}

int Build(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {});
    if (!read || read->Files.size() < 2) return kUsageError;
    BuildRequest request;
    std::vector<InputFile> inputs;
    for (std::size_t i = 1; i < read->Files.size(); ++i) {
        request.Files.push_back(Absolute(read->Files[i]));
        inputs.push_back({request.Files.back(), Utf8FromPath(request.Files.back().filename())});
    }
    const fs::path target = Absolute(read->Files[0]);
    WatchTargetFolder(target.parent_path());
    ConsoleReporter reporter;
    // Refused before any work: a tape never holds itself.
    if (RefuseInputAsTarget(reporter, target, "TAPE", inputs)) return 1;
    request.ChooseName = [&] { return std::optional(target); };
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
    const std::optional<CommandArguments> read = ReadArguments(args, {});
    if (!read || read->Files.size() != 1) return kUsageError;
    ConsoleReporter reporter;
    const std::optional<VerifySummary> summary = VerifyTapeFile(PathFromUtf8(read->Files[0]), reporter);
    return summary && summary->Problems == 0 ? 0 : 1;
}

}  // namespace zoka::cli

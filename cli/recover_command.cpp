// zoka-tape recover [--plot FILE.svg] WAV... TAPE: the robust decoder on any
// PCM WAV file, or on several takes of one tape merged.
#include <system_error>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "cli/options.h"
#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/tape_format.h"
#include "operations/recovery.h"
#include "operations/temp_result.h"
#include "operations/timeline_svg.h"

namespace zoka::cli {

namespace fs = std::filesystem;

namespace {

// Writes the plot of the recovery through the temporary folder onto
// `plot`, so the file there is the whole picture or left as it was.
// Reports the result; false when it was not written.
bool WritePlot(const Recovery& recovery, const fs::path& recording, const fs::path& plot, const fs::path& tempFolder,
               Reporter& reporter) {
    const std::string shown = Utf8FromPath(plot);
    std::string problem = "no private temporary folder";
    const fs::path temp = TempFilePath(tempFolder, "~zokamp.svg");
    bool written = false;
    if (!temp.empty()) {
        const std::string title = TapeLabel(Utf8FromPath(recording)) + ": " + recovery.Layout.Description();
        const std::string svg = TimelineSvg(recovery.Timeline, title);
        PlainFile file = PlainFile::Create(temp);
        file.Write(std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
        written = file.Close() && SaveOnto(temp, plot, &problem);
        if (!written && !file.Problem().empty()) problem = file.Problem();
        DeleteFileQuietly(temp);
    }
    reporter.Line(written ? "..Plot: " + shown + " written" : "..Can't write plot: " + shown + ": " + problem);
    return written;
}

}  // namespace

int Recover(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {"--plot"});
    if (!read || read->Files.size() < 2) return kUsageError;
    const auto plotOption = read->Options.find("--plot");
    const fs::path plot = plotOption != read->Options.end() ? Absolute(plotOption->second) : fs::path();

    ConsoleReporter reporter;
    RecoverRequest request;
    std::vector<InputFile> inputs;
    for (auto file = read->Files.begin(); file + 1 != read->Files.end(); ++file) {
        request.Recordings.push_back(Absolute(*file));
        inputs.push_back({request.Recordings.back(), "the recording " + Utf8FromPath(request.Recordings.back())});
    }
    const fs::path target = Absolute(read->Files.back());
    // Refused before any work: no input is replaced, and the plot never
    // replaces the tape.
    if (RefuseInputAsTarget(reporter, target, "TAPE", inputs)) return 1;
    if (!plot.empty()) {
        inputs.push_back({target, "the tape"});
        if (RefuseInputAsTarget(reporter, plot, "Plot", inputs)) return 1;
    }
    RunTempFolder temp;
    request.TempFolder = temp.Path();
    WatchTargetFolder(target.parent_path());
    if (!plot.empty()) WatchTargetFolder(plot.parent_path());
    request.ChooseName = [&] { return std::optional(target); };

    const Recovery recovery = ReadRecordings(request, reporter);
    if (recovery.Result == Recovery::Verdict::Unreadable) return 1;
    const bool plotWritten =
        plot.empty() || WritePlot(recovery, request.Recordings.front(), plot, request.TempFolder, reporter);
    if (recovery.Result == Recovery::Verdict::NothingFound) {
        if (plotWritten) {
            ReportNothingFound(reporter);
            return ExitStatus(Ending::Aborted);
        }
        reporter.Line("..No TAPE data found");
        reporter.Line(kProcessTerminated);
        return 1;
    }
    TapeBlocksToSave save = RecoveredTapeToSave(recovery, request);
    save.Whole = save.Whole && plotWritten;
    const Outcome outcome = SaveTapeBlocks(save, reporter);
    // A tape that could not be saved under its name stays in the temporary folder.
    std::error_code error;
    if (!outcome.TempFile.empty() && fs::exists(outcome.TempFile, error)) temp.Keep();
    return ExitStatus(outcome.End);
}

}  // namespace zoka::cli

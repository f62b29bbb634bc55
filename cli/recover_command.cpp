// zoka-tape recover [--plot FILE.svg] WAV... TAPE: the robust decoder on any
// PCM WAV file, or on several takes of one tape merged.
#include <fstream>
#include <iostream>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "cli/recovery_plot.h"
#include "format/native_file.h"
#include "format/tape_format.h"
#include "operations/recovery.h"

namespace zoka::cli {

int Recover(const Arguments& args) {
    std::string plotPath;
    Arguments files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plot") {
            if (++i == args.size()) return kUsageError;
            plotPath = args[i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() < 2) return kUsageError;

    ConsoleReporter reporter;
    RunTempFolder temp;
    RecoverRequest request;
    for (auto file = files.begin(); file + 1 != files.end(); ++file) request.Recordings.push_back(PathFromUtf8(*file));
    request.TempFolder = temp.Path();
    const std::filesystem::path target = Absolute(files.back());
    WatchTargetFolder(target.parent_path());
    request.ChooseName = [&] { return std::optional(target); };
    const Recovery recovery = RecoverRecording(request, reporter);

    int status = 1;
    switch (recovery.Result) {
        case Recovery::Verdict::Good: status = 0; break;
        case Recovery::Verdict::NothingFound: status = 3; break;
        case Recovery::Verdict::NotSaved:
            // A tape that could not be saved under its name stays in the temporary folder.
            temp.Keep();
            break;
        case Recovery::Verdict::Failed:
        case Recovery::Verdict::Unreadable: break;
    }

    if (!plotPath.empty() && recovery.Result != Recovery::Verdict::Unreadable) {
        WaveReader reader = WaveReader::OpenFile(files[0]);
        const std::string title = TapeLabel(files[0]) + ": " + recovery.Layout.Description();
        std::ofstream out(PathFromUtf8(plotPath), std::ios::binary | std::ios::trunc);
        out << RecoveryPlot(recovery, reader, title);
        out.close();
        if (!out) {
            std::cerr << "zoka-tape: cannot write " << plotPath << '\n';
            return 1;
        }
        std::cout << "Plot: " << plotPath << " written\n";
    }
    return status;
}

}  // namespace zoka::cli

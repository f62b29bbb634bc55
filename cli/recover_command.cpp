// zoka-tape recover [--plot FILE.svg] WAV TAPE: the robust decoder on any
// PCM WAV file.
#include <fstream>
#include <iostream>

#include "cli/commands.h"
#include "cli/console_deck.h"
#include "cli/recovery_plot.h"
#include "tape/recovery.h"
#include "tape/tape_format.h"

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
    if (files.size() != 2) return kUsageError;

    ConsoleDeck deck;
    ScopedDeck installed(deck);
    deck.ScriptedSaveDialog().Answer({files[1]});
    const Recovery recovery = RecoverRecording(files[0]);

    int status = 1;
    switch (recovery.Result) {
        case Recovery::Outcome::Good: status = 0; break;
        case Recovery::Outcome::NothingFound: status = 3; break;
        case Recovery::Outcome::NotSaved:
            // A tape that could not be saved under its name stays in the temporary folder.
            deck.KeepTempDir();
            break;
        case Recovery::Outcome::Failed:
        case Recovery::Outcome::Unreadable: break;
    }

    if (!plotPath.empty() && recovery.Result != Recovery::Outcome::Unreadable) {
        WaveReader reader = WaveReader::OpenFile(files[0]);
        const std::string title = TapeLabel(files[0]) + ": " + recovery.Layout.Description();
        std::ofstream out(plotPath, std::ios::binary | std::ios::trunc);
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

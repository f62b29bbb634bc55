#include "cli/commands.h"

#include <iostream>

#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "format/native_file.h"
#include "format/tape_block.h"
#include "format/wave_probe.h"
#include "operations/decoding.h"
#include "operations/playback.h"
#include "operations/tape_reading.h"
#include "operations/temp_result.h"

namespace zoka::cli {

namespace {

// What a block is, as the info line names it after its offset and length.
std::string BlockKindText(const TapeBlock& block) {
    if (!block.HasBlockId() || !block.Kind()) return ", not a tape block";
    if (block.IsHeader()) {
        const std::span<const std::uint8_t> name = block.Name();
        return ", header block \"" + std::string(name.begin(), name.end()) + "\"";
    }
    const std::size_t chunks = block.ChunkCount();
    return ", data block, " + std::to_string(chunks) + (chunks == 1 ? " chunk" : " chunks");
}

}  // namespace

int Info(const Arguments& args) {
    if (args.size() != 1) return kUsageError;
    ConsoleReporter reporter;
    const std::optional<TapeFormat> tape = ReadTape(PathFromUtf8(args[0]), reporter);
    if (!tape) return 1;
    const std::int32_t blocks = tape->BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const std::int32_t start = tape->BlockTableEntry(static_cast<std::size_t>(n - 1));
        const std::int32_t end = tape->BlockTableEntry(static_cast<std::size_t>(n));
        std::cout << "Block " << n << ": offset " << start << ", length " << end - start
                  << BlockKindText(TapeBlock(tape->Block(n))) << '\n';
    }
    return 0;
}

int Encode(const Arguments& args) {
    PlaybackRequest request;
    Arguments files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--speed") {
            if (++i == args.size()) return kUsageError;
            if (args[i] == "half")
                request.Speed = TapeSpeed::Half;
            else if (args[i] == "normal")
                request.Speed = TapeSpeed::Normal;
            else if (args[i] == "max")
                request.Speed = TapeSpeed::Max;
            else
                return kUsageError;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return kUsageError;

    ConsoleReporter reporter;
    request.Tape = PathFromUtf8(files[0]);
    request.Output = PathFromUtf8(files[1]);
    WatchTargetFolder(Absolute(files[1]).parent_path());
    return ExitStatus(BuildPlayback(request, reporter).End);
}

int Decode(const Arguments& args) {
    if (args.size() != 2) return kUsageError;
    const WaveProbe probe = ProbeWaveFile(args[0]);
    if (!probe.Opened) {
        std::cerr << "zoka-tape: " << probe.Problem << '\n';
        return 1;
    }
    if (!IsDeckRecordingFormat(probe)) {
        std::cerr << "zoka-tape: " << args[0] << ": expected 8-bit mono PCM at 44100 samples per second, found "
                  << DescribeWaveFormat(probe) << '\n';
        // The robust decoder reads any PCM WAV file.
        if (probe.IsRiffWave) std::cerr << "Use zoka-tape recover for other formats\n";
        return 1;
    }
    ConsoleReporter reporter;
    RunTempFolder temp;
    DecodeRequest request;
    request.Recording = PathFromUtf8(args[0]);
    request.TempFolder = temp.Path();
    const std::filesystem::path target = Absolute(args[1]);
    WatchTargetFolder(target.parent_path());
    request.ChooseName = [&] { return std::optional(target); };
    const Outcome outcome = DecodeRecording(request, reporter);
    // A tape that could not be saved under its name stays in the temporary folder.
    if (outcome.End == Ending::Terminated) temp.Keep();
    return ExitStatus(outcome.End);
}

}  // namespace zoka::cli

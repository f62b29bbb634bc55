/*
 * Runs the info, encode and decode commands. Info reads a tape and prints its blocks and files
 * itself, while Encode and Decode fill a request, hand it with a ConsoleReporter to an operation
 * and turn its ending into the exit status. Wrong arguments return kUsageError before any file is
 * touched, and main then adds the usage line. Both writing commands name their target folder to
 * the interrupt cleanup before the operation starts, so a partial result can be found and removed
 * if the run is cut short.
 */
#include "cli/commands.h"

#include <iostream>
#include <system_error>

#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "cli/options.h"
#include "format/native_file.h"
#include "format/tape_block.h"
#include "format/wave_probe.h"
#include "operations/decoding.h"
#include "operations/playback.h"
#include "operations/tape_contents.h"
#include "operations/tape_reading.h"
#include "operations/temp_result.h"

namespace zoka::cli {

namespace {

// What a block is, as the info line names it after its offset and length.
std::string BlockKindText(const TapeBlock& block) {
    // Tested first, so the header, name and chunk queries below are asked only of a block that has
    // an id and a kind.
    if (!block.HasBlockId() || !block.Kind()) return ", not a tape block";
    if (block.IsHeader()) {
        const std::span<const std::uint8_t> name = block.Name();
        return ", header block \"" + VisibleText(std::string(name.begin(), name.end())) + "\"";
    }
    const std::size_t chunks = block.ChunkCount();
    return ", data block, " + std::to_string(chunks) + (chunks == 1 ? " chunk" : " chunks");
}

// A file after the block lines: what it is and holds, then where it starts
// and how long it lasts at each speed, as the deck's counter shows time.
void PrintFile(const TapeContents& contents, const TapeFile& file) {
    // A one-block file reads like: File 2: "GAME", block 5, 1 byte. One that spans several reads:
    // blocks 5 to 9, 4096 bytes.
    std::cout << "File " << file.Number << ": " << (file.HasHeader ? "\"" + file.Name + "\"" : std::string("no header"))
              << ", "
              << (file.Blocks == 1
                      ? "block " + std::to_string(file.FirstBlock)
                      : "blocks " + std::to_string(file.FirstBlock) + " to " + std::to_string(file.LastBlock()))
              << ", " << file.Bytes << (file.Bytes == 1 ? " byte" : " bytes") << '\n';
    constexpr std::pair<TapeSpeed, const char*> kSpeeds[] = {
        {TapeSpeed::Half, "half"}, {TapeSpeed::Normal, "normal"}, {TapeSpeed::Max, "max"}};
    std::string starts;
    std::string lasts;
    // One pass fills both lists, so the speeds come in the same order in each.
    for (const auto& [speed, name] : kSpeeds) {
        const FileSpan span = contents.SpanOf(file, speed);
        // Half is the first entry of kSpeeds, so it alone gets no comma before it; another entry
        // put ahead of it would run into it without a separator.
        const std::string separator = speed == TapeSpeed::Half ? "" : ", ";
        starts += separator + ClockText(span.Start) + " " + name;
        lasts += separator + ClockText(span.Length, true) + " " + name;
    }
    std::cout << "    starts " << starts << "; lasts " << lasts << '\n';
}

}  // namespace

int Info(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {});
    // ReadArguments has already named a bad option; a wrong file count is answered by main's usage
    // line alone.
    if (!read || read->Files.size() != 1) return kUsageError;
    ConsoleReporter reporter;
    const std::optional<TapeFormat> tape = ReadTape(PathFromUtf8(read->Files[0]), reporter);
    if (!tape) return 1;
    const std::int32_t blocks = tape->BlockCount();
    // Blocks count from 1 but table entries from 0, and a block ends where the next entry begins.
    // Block n therefore lies between entries n-1 and n, and three blocks use entries 0 to 3. With
    // entries 0, 21 and 150, block 2 has offset 21 and length 129.
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const std::int32_t start = tape->BlockTableEntry(static_cast<std::size_t>(n - 1));
        const std::int32_t end = tape->BlockTableEntry(static_cast<std::size_t>(n));
        std::cout << "Block " << n << ": offset " << start << ", length " << end - start
                  << BlockKindText(TapeBlock(tape->Block(n))) << '\n';
    }
    const TapeContents contents(*tape);
    for (const TapeFile& file : contents.Files()) PrintFile(contents, file);
    return 0;
}

int Encode(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {"--speed", "--from"});
    if (!read) return kUsageError;
    PlaybackRequest request;
    // Without the option the request keeps its own default speed. The words are matched exactly,
    // so "Half" is refused.
    if (const auto speed = read->Options.find("--speed"); speed != read->Options.end()) {
        if (speed->second == "half") {
            request.Speed = TapeSpeed::Half;
        } else if (speed->second == "normal") {
            request.Speed = TapeSpeed::Normal;
        } else if (speed->second == "max") {
            request.Speed = TapeSpeed::Max;
        } else {
            std::cerr << "zoka-tape: --speed must be half, normal or max, not '" << VisibleText(speed->second) << "'\n";
            return kUsageError;
        }
    }
    // Passed on as typed: nothing here decides whether it is a name or a number.
    if (const auto from = read->Options.find("--from"); from != read->Options.end()) request.From = from->second;
    // Counted after the options, so a bad speed is named even when the file count is wrong too.
    if (read->Files.size() != 2) return kUsageError;

    ConsoleReporter reporter;
    request.Tape = PathFromUtf8(read->Files[0]);
    // Made absolute for the watch below as well: a bare "out.wav" has an empty parent path, while
    // the absolute path yields the current folder.
    request.Output = Absolute(read->Files[1]);
    WatchTargetFolder(request.Output.parent_path());
    return ExitStatus(BuildPlayback(request, reporter).End);
}

int Decode(const Arguments& args) {
    const std::optional<CommandArguments> read = ReadArguments(args, {});
    if (!read || read->Files.size() != 2) return kUsageError;
    const std::string& wave = read->Files[0];
    // The recording is probed before a temporary folder exists, so an unreadable or unsuitable
    // file is refused with nothing to tidy up.
    const WaveProbe probe = ProbeWaveFile(wave);
    if (!probe.Opened) {
        std::cerr << "zoka-tape: " << VisibleText(probe.Problem) << '\n';
        return 1;
    }
    if (!IsDeckRecordingFormat(probe)) {
        std::cerr << "zoka-tape: " << VisibleText(wave)
                  << ": expected 8-bit mono PCM at 44100 samples per second, found " << DescribeWaveFormat(probe)
                  << '\n';
        // The robust decoder reads any PCM WAV file.
        if (probe.IsRiffWave) std::cerr << "Use zoka-tape recover for other formats\n";
        return 1;
    }
    ConsoleReporter reporter;
    DecodeRequest request;
    request.Recording = Absolute(wave);
    const std::filesystem::path target = Absolute(read->Files[1]);
    // Refused before any work: the recording is never replaced by its tape.
    if (RefuseInputAsTarget(reporter, target, "TAPE", {{request.Recording, "the recording"}})) return 1;
    // Its destructor removes the folder when Decode returns, so it must outlive DecodeRecording,
    // and Keep has to be called before the return.
    RunTempFolder temp;
    request.TempFolder = temp.Path();
    WatchTargetFolder(target.parent_path());
    // The name is already settled, so the callback just returns it. It holds target by reference,
    // which is valid because the operation runs within this scope.
    request.ChooseName = [&] { return std::optional(target); };
    const Outcome outcome = DecodeRecording(request, reporter);
    // A tape that could not be saved under its name stays in the temporary folder.
    std::error_code error;
    if (!outcome.TempFile.empty() && std::filesystem::exists(outcome.TempFile, error)) temp.Keep();
    return ExitStatus(outcome.End);
}

}  // namespace zoka::cli

#include "cli/commands.h"

#include <iostream>

#include "cli/console_deck.h"
#include "format/tape_block.h"
#include "tape/conversion.h"
#include "format/plain_file.h"
#include "format/wave_probe.h"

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
    ConsoleDeck deck;
    ScopedDeck installed(deck);
    TapeFormat tape(args[0]);
    if (!tape.Valid) return 1;
    const std::int32_t blocks = tape.BlockCount();
    for (std::int32_t n = 1; n <= blocks; ++n) {
        const std::int32_t start = tape.BlockTableEntry(static_cast<std::size_t>(n - 1));
        const std::int32_t end = tape.BlockTableEntry(static_cast<std::size_t>(n));
        std::cout << "Block " << n << ": offset " << start << ", length " << end - start
                  << BlockKindText(TapeBlock(tape.Block(n))) << '\n';
    }
    return 0;
}

int Encode(const Arguments& args) {
    TapeSpeed speed = TapeSpeed::Normal;
    Arguments files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--speed") {
            if (++i == args.size()) return kUsageError;
            if (args[i] == "half") speed = TapeSpeed::Half;
            else if (args[i] == "normal") speed = TapeSpeed::Normal;
            else if (args[i] == "max") speed = TapeSpeed::Max;
            else return kUsageError;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return kUsageError;

    ConsoleDeck deck;
    ScopedDeck installed(deck);
    deck.SetSpeed(speed);
    {
        Conversion conversion(files[0], "~zokamp.wav", kSampleRate, 1, 1);
        conversion.TapeToWave();
    }
    if (deck.Outcome() != ProcessOutcome::Complete) return ExitStatus(deck.Outcome());
    if (!CopyFileReplacing(deck.PlayerFileName(), files[1])) {
        std::cerr << "zoka-tape: cannot write " << files[1] << '\n';
        return 1;
    }
    return 0;
}

int Decode(const Arguments& args) {
    if (args.size() != 2) return kUsageError;
    const WaveProbe probe = ProbeWaveFile(args[0]);
    if (!IsDeckRecordingFormat(probe)) {
        std::cerr << "zoka-tape: " << args[0] << ": expected 8-bit mono PCM at 44100 samples per second, found "
                  << DescribeWaveFormat(probe) << '\n';
        return 1;
    }
    ConsoleDeck deck;
    ScopedDeck installed(deck);
    deck.ScriptedSaveDialog().Answer({args[1]});
    {
        Conversion conversion(args[0]);
        conversion.WaveToTape();
    }
    // A tape that could not be saved under its name stays in the temporary folder.
    if (deck.Outcome() == ProcessOutcome::Terminated) deck.KeepTempDir();
    return ExitStatus(deck.Outcome());
}

}  // namespace zoka::cli

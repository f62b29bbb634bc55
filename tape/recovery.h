// Recovering a recording: reads any PCM WAV file with the robust decoder,
// reports every block found, writes the blocks to the temporary tape file
// and offers it through the save dialog. The deck's "Recover a
// recording..." and `zoka-tape recover` both run it.
#pragma once

#include <string>

#include "signal/robust_decoder.h"
#include "format/wave_reader.h"

namespace zoka {

struct Recovery {
    enum class Outcome {
        Unreadable,    // the file could not be read as a recording
        NothingFound,  // no block in it
        Failed,        // blocks found, some of them not good
        Good,          // every chunk of every block passes its CRC
        NotSaved,      // the tape file could not be written
    };
    Outcome Result = Outcome::Unreadable;
    WaveLayout Layout;
    std::string Problem;   // why the file was unreadable
    RecoveredTape Tape;    // every block found, also those beyond the 31 a tape file holds
};

// One line about a block, as the report shows it after "....Block n: ".
std::string DescribeRecoveredBlock(const RecoveredBlock& block);

Recovery RecoverRecording(const std::string& wavePath);

// The work of the deck's "Recover a recording...": asks for the recording
// in the open dialog (showing all files), then recovers it. Nothing happens
// when the dialog is cancelled.
void RecoverRecordingFile();

}  // namespace zoka

/*
 * Recovers the blocks of a recording and saves them as a tape file. RecoverRecording opens the
 * wave file, hands the reader to RecoverBlocks, reports each block, writes the temporary tape file
 * and copies it to the name chosen in the save dialog. Result starts as Unreadable and is replaced
 * as the stages are passed, so an early return carries the outcome reached so far. Blocks that
 * failed are reported and written like the good ones.
 */
#include "tape/recovery.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "tape/deck_services.h"
#include "format/plain_file.h"
#include "tape/tape_format.h"

namespace zoka {

namespace {

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A header block's name as stored: printable ASCII as it is, anything else
// as a question mark.
std::string PrintableName(const std::string& name) {
    std::string shown;
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second. Both give a question mark.
    for (const char c : name) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown;
}

// Writes the tape file at `path`: the decoder's all-zero description, the
// block table, the first 31 blocks. False if anything was not written.
bool WriteTapeFile(const std::string& path, const std::vector<RecoveredBlock>& blocks) {
    PlainFile file = PlainFile::Create(path);
    if (!file.IsOpen()) return false;
    TapeHeader header = MakeTapeHeader();
    std::int64_t end = 0;
    const std::size_t count = std::min(blocks.size(), kMaxBlocks);
    for (std::size_t n = 1; n <= count; ++n) {
        // Each table entry is the running total of bytes up to the end of its block, lowest byte
        // first, at offset 4 * n. Blocks of 19 and 259 bytes give 19 at offset 4 and 278 at offset
        // 8, stored as 16 01 00 00 in hex. The total is kept in 64 bits so that it can be checked
        // before it is narrowed.
        end += static_cast<std::int64_t>(blocks[n - 1].Bytes.size());
        if (end > INT32_MAX) return false;
        const auto value = static_cast<std::uint32_t>(end);
        for (std::size_t b = 0; b < 4; ++b) header[4 * n + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    bool written = file.Write(header);
    // Write stands before `written` so that the later blocks are still attempted after a failure,
    // while the failure is remembered.
    for (std::size_t n = 0; n < count; ++n) written = file.Write(blocks[n].Bytes) && written;
    // Close runs whatever `written` says, and its own failure counts too.
    return file.Close() && written;
}

}  // namespace

std::string DescribeRecoveredBlock(const RecoveredBlock& block) {
    std::string text;
    const BlockCheck& check = block.Check;
    switch (check.BlockKind) {
        case BlockCheck::Kind::Header: text = "header \"" + PrintableName(check.Name) + "\", "; break;
        case BlockCheck::Kind::Data: text = "data, "; break;
        case BlockCheck::Kind::Unstructured:
            text = std::to_string(block.Bytes.size()) + " bytes without block structure, ";
            break;
    }
    if (check.BlockKind != BlockCheck::Kind::Unstructured) {
        text += std::to_string(check.GoodChunks) + " of " + std::to_string(check.Chunks) + " chunks good, ";
        // Said only when the chunks pass their check; the FAILED mark below depends on the block's
        // own Good() instead.
        if (check.Good() && !block.LengthConfirmed()) text += "length not confirmed by the recording, ";
    }
    text += "speed x" + Fixed(block.Speed, 2) + ", at " + Fixed(block.StartSeconds, 2) + " s";
    if (!block.Good()) text += ": FAILED";
    return text;
}

Recovery RecoverRecording(const std::string& wavePath) {
    Recovery recovery;
    Deck().EmptyLog();
    ReportLine("Processing file:");
    ReportLine(TapeLabel(wavePath));

    WaveReader reader = WaveReader::OpenFile(wavePath);
    if (!reader.Valid()) {
        recovery.Problem = reader.Problem();
        ReportLine("..WAVE not readable: " + recovery.Problem);
        ReportError(kCantReadWave);
        return recovery;
    }
    recovery.Layout = reader.Layout();
    ReportLine("..Format: " + recovery.Layout.Description() + ", " + Fixed(recovery.Layout.Seconds(), 1) + " s");
    ReportLine("..Recovering TAPE data");
    recovery.Tape = RecoverBlocks(reader);
    const std::vector<RecoveredBlock>& blocks = recovery.Tape.Blocks;

    for (std::size_t n = 1; n <= blocks.size(); ++n) {
        // The notice comes once, just before the first block over the limit; that block and those
        // after it are still listed.
        if (n == kMaxBlocks + 1) {
            ReportLine("....More than " + std::to_string(kMaxBlocks) + " blocks: further blocks not saved");
        }
        ReportLine("....Block " + std::to_string(n) + ": " + DescribeRecoveredBlock(blocks[n - 1]));
    }
    ReportLine("..Recovery complete");
    if (blocks.empty()) {
        recovery.Result = Recovery::Outcome::NothingFound;
        ReportLine("..No TAPE data found");
        ReportLine(kProcessAborted);
        return recovery;
    }
    const std::int32_t good = recovery.Tape.GoodBlocks();
    // Counts the blocks over the limit too, so one that is not saved can still make the result
    // Failed.
    const auto failed = static_cast<std::int32_t>(blocks.size()) - good;
    ReportLine(".." + std::to_string(blocks.size()) + (blocks.size() == 1 ? " block: " : " blocks: ") +
               std::to_string(good) + " good, " + std::to_string(failed) + " failed");

    const std::string tempTape = Deck().TempDir() + "~zokamp.tap";
    if (!WriteTapeFile(tempTape, blocks)) {
        recovery.Result = Recovery::Outcome::NotSaved;
        ReportError(kCantCreateTape);
        return recovery;
    }
    // Set before the dialog, so cancelling keeps this result and leaves the temporary file in
    // place; only a failed copy turns it into NotSaved.
    recovery.Result = failed == 0 ? Recovery::Outcome::Good : Recovery::Outcome::Failed;
    ReportLine("..Saving TEMP file");
    Deck().RepaintDeck();
    FileDialog& dialog = Deck().SaveDialog();
    if (dialog.Execute()) {
        if (!CopyFileReplacing(tempTape, dialog.FileName)) {
            // The temporary tape file stays, so nothing recovered is lost.
            recovery.Result = Recovery::Outcome::NotSaved;
            ReportLine("..File not saved: can't write " + dialog.FileName);
            ReportLine(kProcessTerminated);
            return recovery;
        }
        // Deleted only once the copy has succeeded.
        DeleteFileQuietly(tempTape);
        ReportLine("..File: " + dialog.FileName + " saved");
    } else {
        ReportLine("..File not saved");
    }
    ReportLine(kProcessComplete);
    return recovery;
}

void RecoverRecordingFile() {
    FileDialog& open = Deck().OpenDialog();
    open.FilterIndex = 2;
    const bool chosen = open.Execute();
    // The dialog is shared, so the filter goes back to tape files whether or not a choice was
    // made, and before the recovery starts.
    open.FilterIndex = 1;
    if (chosen) RecoverRecording(open.FileName);
}

}  // namespace zoka

#include "operations/recovery.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "format/tape_format.h"
#include "operations/temp_result.h"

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
    for (const char c : name) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown;
}

// Writes the temporary tape file: the decoder's all-zero description, the
// block table, the first 31 blocks. An unreadable block has no bytes to
// keep (an empty block would end the table). False if anything was not
// written.
bool WriteTapeFile(const std::filesystem::path& path, const std::vector<RecoveredBlock>& blocks) {
    TapeFileWriter tape(path);
    const std::size_t count = std::min(blocks.size(), kMaxBlocks);
    for (std::size_t n = 0; n < count; ++n) {
        if (blocks[n].Unreadable()) continue;
        if (!tape.AddBlock(blocks[n].Bytes)) {
            tape.Abandon();
            return false;
        }
    }
    return tape.Finish();
}

}  // namespace

std::string DescribeRecoveredBlock(const RecoveredBlock& block) {
    if (block.Unreadable()) return "unreadable, at " + Fixed(block.StartSeconds, 2) + " s";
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
        if (check.Good() && !block.LengthConfirmed()) text += "length not confirmed by the recording, ";
    }
    text += "speed x" + Fixed(block.Speed, 2) + ", at " + Fixed(block.StartSeconds, 2) + " s";
    if (!block.Good()) text += ": FAILED";
    return text;
}

Recovery RecoverRecording(const RecoverRequest& request, Reporter& reporter) {
    Recovery recovery;
    reporter.Line("Processing file:");
    reporter.Line(TapeLabel(request.Recording.string()));

    WaveReader reader = WaveReader::OpenFile(request.Recording.string());
    if (!reader.Valid()) {
        recovery.Problem = reader.Problem();
        reporter.Line("..WAVE not readable: " + recovery.Problem);
        ReportError(reporter, kCantReadWave);
        return recovery;
    }
    recovery.Layout = reader.Layout();
    reporter.Line("..Format: " + recovery.Layout.Description() + ", " + Fixed(recovery.Layout.Seconds(), 1) + " s");
    reporter.Line("..Recovering TAPE data");
    recovery.Tape = RecoverBlocks(reader);
    const std::vector<RecoveredBlock>& blocks = recovery.Tape.Blocks;

    for (std::size_t n = 1; n <= blocks.size(); ++n) {
        if (n == kMaxBlocks + 1) {
            reporter.Line("....More than " + std::to_string(kMaxBlocks) + " blocks: further blocks not saved");
        }
        reporter.Line("....Block " + std::to_string(n) + ": " + DescribeRecoveredBlock(blocks[n - 1]));
    }
    reporter.Line("..Recovery complete");
    if (blocks.empty()) {
        recovery.Result = Recovery::Verdict::NothingFound;
        recovery.Ended.End = Ending::Aborted;
        reporter.Line("..No TAPE data found");
        reporter.Line(kProcessAborted);
        return recovery;
    }
    const std::int32_t good = recovery.Tape.GoodBlocks();
    const auto failed = static_cast<std::int32_t>(blocks.size()) - good;
    reporter.Line(".." + std::to_string(blocks.size()) + (blocks.size() == 1 ? " block: " : " blocks: ") +
                  std::to_string(good) + " good, " + std::to_string(failed) + " failed");

    const std::filesystem::path tempTape = TempFilePath(request.TempFolder, kTempTapeName);
    recovery.Ended.TempFile = tempTape;
    if (!WriteTapeFile(tempTape, blocks)) {
        recovery.Result = Recovery::Verdict::NotSaved;
        ReportError(reporter, kCantCreateTape);
        return recovery;
    }
    recovery.Result = failed == 0 ? Recovery::Verdict::Good : Recovery::Verdict::Failed;
    recovery.Ended = OfferResult(reporter, tempTape, request.ChooseName, SaveWording::Recording);
    if (recovery.Ended.End == Ending::Terminated) recovery.Result = Recovery::Verdict::NotSaved;
    return recovery;
}

}  // namespace zoka

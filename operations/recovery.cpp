/*
 * Turns one or more recordings into tape blocks and saves them, in two halves that
 * RecoverRecording joins. ReadRecordings opens the takes, decodes them one by one, lets
 * MergeAndCheck merge them and look for gaps, then reports the blocks and sets the verdict.
 * SaveRecoveredTape passes on the blocks that have bytes. The Recovery object carries the result
 * from one half to the other, so reading has to come first. Block times count from the start of
 * the block's own take until a shift from TakeShifts moves them onto the first take's time.
 */
#include "operations/recovery.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "format/native_file.h"
#include "format/tape_format.h"
#include "operations/tape_saving.h"
#include "signal/take_merger.h"

namespace zoka {

namespace {

// Rounds to the given decimals, so Fixed(83.26, 1) gives "83.3". snprintf cuts a longer text to 31
// characters and the closing zero instead of running over the buffer.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "take 2", "takes 1+2", counting from 1.
std::string TakesText(const std::vector<std::int32_t>& takes) {
    std::string text = takes.size() == 1 ? "take " : "takes ";
    for (std::size_t i = 0; i < takes.size(); ++i) text += (i > 0 ? "+" : "") + std::to_string(takes[i] + 1);
    return text;
}

// Opens a take's recording and reports its format; with the reason
// reported, not valid if it can't be read.
WaveReader OpenTake(const std::filesystem::path& path, Recovery& recovery, Reporter& reporter) {
    WaveReader reader = WaveReader::OpenFile(Utf8FromPath(path));
    if (!reader.Valid()) {
        recovery.Problem = reader.Problem();
        reporter.Line("..WAVE not readable: " + recovery.Problem);
        ReportError(reporter, kCantReadWave);
        return reader;
    }
    // Channels at 0 marks a layout not filled in yet. Takes are opened in order, so the first one
    // sets it and later takes leave it alone; the length used for the gap check and the timeline
    // comes from here.
    if (recovery.Layout.Channels == 0) recovery.Layout = reader.Layout();
    reporter.Line("..Format: " + reader.Layout().Description() + ", " + Fixed(reader.Layout().Seconds(), 1) + " s");
    return reader;
}

// Whatever is not good counts as failed, unreadable blocks too: 5 blocks with 3 good gives "5
// blocks: 3 good, 2 failed".
std::string BlockCount(std::size_t blocks, std::int32_t good) {
    const auto failed = static_cast<std::int32_t>(blocks) - good;
    return std::to_string(blocks) + (blocks == 1 ? " block: " : " blocks: ") + std::to_string(good) + " good, " +
           std::to_string(failed) + " failed";
}

// How far each take's times lie after the first take's: the same good
// block read from both gives it. None for a take that shares no good block
// with the first.
std::vector<std::optional<double>> TakeShifts(const std::vector<RecoveredTape>& takes) {
    std::vector<std::optional<double>> shifts(takes.size());
    if (takes.empty()) return shifts;
    shifts[0] = 0.0;
    for (std::size_t t = 1; t < takes.size(); ++t) {
        std::vector<double> seen;
        for (const RecoveredBlock& block : takes[t].Blocks) {
            if (!block.Good()) continue;
            for (const RecoveredBlock& first : takes[0].Blocks) {
                // Equal bytes in two good blocks are taken as the same block. The break pairs it
                // with the earliest match only, so a block that occurs twice in the first take
                // adds one difference, not two.
                if (first.Good() && first.Bytes == block.Bytes) {
                    seen.push_back(block.StartSeconds - first.StartSeconds);
                    break;
                }
            }
        }
        if (seen.empty()) continue;
        // The median keeps a few wrong pairs, such as the same data recorded twice on the tape,
        // from moving the shift. Differences of 2.0, 40.0 and 2.1 s give 2.1 s, where a mean would
        // give 14.7 s. With an even count it is the upper of the two middle values.
        std::nth_element(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2), seen.end());
        shifts[t] = seen[seen.size() / 2];
    }
    return shifts;
}

// The blocks on the first take's time line, for the structure check.
std::vector<PlacedBlock> PlaceBlocks(const std::vector<RecoveredBlock>& blocks,
                                     const std::vector<std::optional<double>>& shifts) {
    std::vector<PlacedBlock> placed;
    for (const RecoveredBlock& block : blocks) {
        const auto take = static_cast<std::size_t>(block.Take);
        // Subtracting the shift moves a block to the first take's time: 12.5 s in a take that lies
        // 2.0 s later becomes 10.5 s. A block whose take has no shift is placed without times,
        // since its own would be measured from another start; its position in the list still
        // counts.
        if (take < shifts.size() && shifts[take]) {
            placed.push_back(PlaceBlock(block.Check, block.Good(), block.StartSeconds - *shifts[take],
                                        block.EndSeconds - *shifts[take]));
        } else {
            placed.push_back(PlaceBlock(block.Check, block.Good()));
        }
    }
    return placed;
}

}  // namespace

MergedRecording MergeAndCheck(std::vector<RecoveredTape> takes, double firstTakeSeconds) {
    MergedRecording merged;
    // The shifts compare the takes as they were read, so they are worked out before MergeTakes is
    // given the takes by move.
    merged.Shifts = TakeShifts(takes);
    merged.Tape = MergeTakes(std::move(takes));
    merged.Missing = FindMissingBlocks(PlaceBlocks(merged.Tape.Blocks, merged.Shifts), firstTakeSeconds);
    return merged;
}

std::string DescribeRecoveredBlock(const RecoveredBlock& block, bool severalTakes) {
    const std::string where = severalTakes ? " in take " + std::to_string(block.Take + 1) : "";
    if (block.Unreadable()) return "unreadable, at " + Fixed(block.StartSeconds, 2) + " s" + where;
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
        // Explains a line that ends in FAILED although all its chunks are counted as good.
        if (check.Good() && !block.LengthConfirmed()) text += "length not confirmed by the recording, ";
    }
    if (severalTakes) {
        text += "from " + TakesText(block.FromTakes);
    } else {
        text += "speed x" + Fixed(block.Speed, 2) + ", at " + Fixed(block.StartSeconds, 2) + " s";
    }
    if (!block.Good()) text += ": FAILED";
    return text;
}

// Needs at least one recording, because the first take supplies the level and the length. An early
// return for an unreadable take leaves the verdict at Unreadable and the ending at Terminated,
// their starting values; OpenTake has reported the reason by then.
Recovery ReadRecordings(const RecoverRequest& request, Reporter& reporter) {
    Recovery recovery;
    const std::vector<std::filesystem::path>& recordings = request.Recordings;
    const bool severalTakes = recordings.size() > 1;
    reporter.Line(severalTakes ? "Processing files:" : "Processing file:");
    // Every take is checked before any is decoded.
    std::vector<WaveReader> readers;
    for (const std::filesystem::path& recording : recordings) {
        reporter.Line(TapeLabel(Utf8FromPath(recording)));
        readers.push_back(OpenTake(recording, recovery, reporter));
        if (!readers.back().Valid()) return recovery;
    }
    reporter.Line("..Recovering TAPE data");
    std::vector<RecoveredTape> takes;
    for (std::size_t t = 0; t < readers.size(); ++t) {
        // Closed once read: only the take being decoded holds its buffer.
        WaveReader reader = std::move(readers[t]);
        takes.push_back(RecoverBlocks(reader));
        if (severalTakes) {
            reporter.Line("....Take " + std::to_string(t + 1) + ": " +
                          BlockCount(takes.back().Blocks.size(), takes.back().GoodBlocks()));
        }
    }
    // Copied now because the next line moves the takes away, and the timeline shows the first
    // take's level.
    const LevelEnvelope envelope = takes.front().Envelope;
    MergedRecording merged = MergeAndCheck(std::move(takes), recovery.Layout.Seconds());
    recovery.Tape = std::move(merged.Tape);
    recovery.Missing = std::move(merged.Missing);
    // Reads the merged tape and the missing blocks from the recovery, so both must be in place
    // first. Only those two were moved out of `merged`; its shifts are still there to use.
    recovery.Timeline =
        MakeTimeline(recovery.Tape, recovery.Missing, envelope, recovery.Layout.Seconds(), merged.Shifts);
    const std::vector<RecoveredBlock>& blocks = recovery.Tape.Blocks;

    // After is the number of found blocks that come before the gap. 0 therefore stands for a gap
    // ahead of the first block and is asked for before the loop, while 3 puts the line right below
    // block 3.
    auto missingAfter = [&](std::size_t n) {
        for (const MissingBlock& missing : recovery.Missing) {
            if (missing.After == n) reporter.Line(missing.Line);
        }
    };
    missingAfter(0);
    for (std::size_t n = 1; n <= blocks.size(); ++n) {
        reporter.Line("....Block " + std::to_string(n) + ": " + DescribeRecoveredBlock(blocks[n - 1], severalTakes));
        missingAfter(n);
    }
    reporter.Line("..Recovery complete");
    // Ends without a count line. The closing lines are left to the caller, which writes them with
    // ReportNothingFound.
    if (blocks.empty()) {
        recovery.Result = Recovery::Verdict::NothingFound;
        recovery.Ended.End = Ending::Aborted;
        return recovery;
    }
    const std::int32_t good = recovery.Tape.GoodBlocks();
    reporter.Line(".." + BlockCount(blocks.size(), good) +
                  (recovery.Missing.empty() ? "" : "; " + MissingCount(recovery.Missing.size())));
    // Good blocks alone are not enough: 5 good out of 5 with one more missing between them is
    // still Failed.
    recovery.Result = good == static_cast<std::int32_t>(blocks.size()) && recovery.Missing.empty()
                          ? Recovery::Verdict::Good
                          : Recovery::Verdict::Failed;
    return recovery;
}

void ReportNothingFound(Reporter& reporter) {
    reporter.Line("..No TAPE data found");
    reporter.Line(kProcessAborted);
}

Outcome SaveRecoveredTape(const Recovery& recovery, const RecoverRequest& request, Reporter& reporter) {
    return SaveTapeBlocks(RecoveredTapeToSave(recovery, request), reporter);
}

TapeBlocksToSave RecoveredTapeToSave(const Recovery& recovery, const RecoverRequest& request) {
    TapeBlocksToSave save;
    // An unreadable block has no bytes to keep (an empty block would end
    // the table); it is counted as failed already.
    for (const RecoveredBlock& block : recovery.Tape.Blocks) {
        if (!block.Unreadable()) save.Blocks.emplace_back(block.Bytes);
    }
    // Failed blocks are kept with the bytes they have; Whole tells the save whether the recovery
    // was complete, missing blocks included.
    save.Whole = recovery.Result == Recovery::Verdict::Good;
    save.TempFolder = request.TempFolder;
    save.ChooseName = request.ChooseName;
    // The recordings go along as inputs, each with the words that describe it. Only with several
    // takes is the file's label needed to tell them apart.
    for (const std::filesystem::path& recording : request.Recordings) {
        save.Inputs.push_back({recording, request.Recordings.size() > 1
                                              ? "a take: " + TapeLabel(Utf8FromPath(recording))
                                              : std::string("the recording")});
    }
    return save;
}

Recovery RecoverRecording(const RecoverRequest& request, Reporter& reporter) {
    Recovery recovery = ReadRecordings(request, reporter);
    if (recovery.Result == Recovery::Verdict::NothingFound) ReportNothingFound(reporter);
    // Unreadable and NothingFound stop here with nothing to save. Failed goes on like Good, so a
    // damaged tape is still offered to the user.
    if (recovery.Result != Recovery::Verdict::Good && recovery.Result != Recovery::Verdict::Failed) return recovery;
    recovery.Ended = SaveRecoveredTape(recovery, request, reporter);
    // A tape that was not written, or not under its name, stays where it is.
    if (recovery.Ended.End == Ending::Terminated && recovery.Ended.Produced.empty()) {
        recovery.Result = Recovery::Verdict::NotSaved;
    }
    return recovery;
}

}  // namespace zoka

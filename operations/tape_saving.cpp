/*
 * Turns recorded blocks into one or more temporary tape files and offers them for saving.
 * PlanTapeFiles decides by block index which blocks go together; SaveTapeBlocks reports the
 * splits, writes a file for each part of the plan and hands the paths to OfferResults. It is all
 * or nothing: one failed write deletes the temporary files made so far, and nothing is offered.
 */
#include "operations/tape_saving.h"

#include <string>

#include "format/native_file.h"
#include "format/plain_file.h"
#include "format/tape_block.h"
#include "format/tape_format.h"

namespace zoka {

namespace fs = std::filesystem;

namespace {

// Temporary name of tape file n (from 1): "~zokamp.tap", "~zokamp-2.tap", ...
fs::path TempTapePath(const fs::path& folder, std::size_t n) {
    const fs::path first = TempFilePath(folder, kTempTapeName);
    // An empty path means there is no temporary folder; it is passed on as it is, so the caller
    // can tell this from a failed write.
    return first.empty() ? first : PartName(first, n);
}

void RemoveAll(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) DeleteFileQuietly(path);
}

}  // namespace

TapeFilePlan PlanTapeFiles(std::span<const BlockBytes> blocks) {
    TapeFilePlan plan;
    std::size_t first = 0;
    while (first < blocks.size()) {
        // The file runs up to the next header block; blocks before the first
        // header are a file of their own.
        std::size_t end = first + 1;
        while (end < blocks.size() && !TapeBlock(blocks[end]).IsHeader()) ++end;
        const std::size_t length = end - first;
        // With a limit of 31, files of 20, 10 and 5 blocks give tape files of 30 and 5. A file
        // longer than the limit can't fit anywhere, so it begins a new tape file.
        if (plan.TapeFiles.empty() || plan.TapeFiles.back().size() + length > kMaxBlocks) {
            plan.TapeFiles.emplace_back();
        }
        if (length > kMaxBlocks) plan.FilesCut.push_back(first);
        for (std::size_t n = first; n < end; ++n) {
            // Only true for a file over the limit: 40 blocks fill one tape file with 31 and put 9
            // in the next, which later files may join.
            if (plan.TapeFiles.back().size() == kMaxBlocks) plan.TapeFiles.emplace_back();
            plan.TapeFiles.back().push_back(n);
        }
        first = end;
    }
    return plan;
}

Outcome SaveTapeBlocks(const TapeBlocksToSave& request, Reporter& reporter) {
    Outcome outcome;
    if (request.Blocks.empty()) {
        // An empty tape is never offered as a result.
        reporter.Line("..No block could be read");
        reporter.Line(kProcessTerminated);
        return outcome;
    }
    const TapeFilePlan plan = PlanTapeFiles(request.Blocks);
    for (const std::size_t first : plan.FilesCut) {
        const TapeBlock header(request.Blocks[first]);
        const std::span<const std::uint8_t> name = header.IsHeader() ? header.Name() : std::span<const std::uint8_t>{};
        reporter.Line("..File \"" + VisibleText(std::string(name.begin(), name.end())) + "\" at block " +
                      std::to_string(first + 1) + " has more blocks than a tape file holds (" +
                      std::to_string(kMaxBlocks) + "): it is cut across tape files");
    }
    if (plan.TapeFiles.size() > 1) {
        reporter.Line(".." + std::to_string(request.Blocks.size()) +
                      " blocks: more than one tape file holds, saved as " + std::to_string(plan.TapeFiles.size()) +
                      " tape files");
    }

    std::vector<fs::path> temps;
    for (std::size_t t = 0; t < plan.TapeFiles.size(); ++t) {
        // The path is listed before the file is opened, so RemoveAll also covers the one that
        // fails.
        temps.push_back(TempTapePath(request.TempFolder, t + 1));
        TapeFileWriter tape(temps.back());
        bool written = tape.IsOpen();
        for (const std::size_t n : plan.TapeFiles[t]) written = written && tape.AddBlock(request.Blocks[n]);
        if (written) written = tape.Finish();
        if (!written) {
            const std::string problem = tape.Problem();
            tape.Abandon();
            RemoveAll(temps);
            outcome.TempFile = temps.front();
            if (temps.back().empty()) {
                ReportError(reporter, kCantCreateTape, "", "no private temporary folder");
            } else {
                ReportError(reporter, kCantCreateTape, Utf8FromPath(temps.back()), problem);
            }
            return outcome;
        }
    }
    // A cut file makes the result not whole, even though each of its blocks was written.
    return OfferResults(reporter, {temps, request.ChooseName, SaveWording::Recording,
                                   request.Whole && plan.FilesCut.empty(), request.Inputs});
}

}  // namespace zoka

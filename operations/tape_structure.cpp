#include "operations/tape_structure.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "format/tape_block.h"
#include "operations/reporter.h"

namespace zoka {

namespace {

using Role = PlacedBlock::Role;

// The silence the player leaves between two blocks, for a recording that
// shows no gap of its own to compare with; a quarter less, for a tape that
// runs fast.
constexpr double kPlayerGapSeconds = 100000.0 / 44100.0;
constexpr double kFastTape = 0.75;
// A missing block lasts at least this share of the shortest block found:
// every block has a lead-in as long as any other's.
constexpr double kShortestBlockShare = 0.8;

bool IsData(Role role) { return role == Role::FullData || role == Role::LastData; }

// A file may go on after a header or a full data block.
bool FileMayGoOn(Role role) { return role == Role::Header || role == Role::FullData; }

std::optional<double> Known(double value) {
    if (std::isnan(value)) return std::nullopt;
    return value;
}

// How long a stretch without a block must be to have held one.
class RoomForBlock {
public:
    RoomForBlock(std::span<const PlacedBlock> blocks, double recordingSeconds) : recording_(Known(recordingSeconds)) {
        std::optional<double> shortest;
        for (const PlacedBlock& block : blocks) {
            if (block.Kind == Role::Unknown || !(block.End > block.Start)) continue;
            shortest = std::min(shortest.value_or(block.End - block.Start), block.End - block.Start);
        }
        if (shortest) shortestBlock_ = kShortestBlockShare * *shortest;
        // The gap between two files tells what a missing block between two
        // headers would add to; any gap that can't hide a block will do
        // when there is none. Without either, the shortest gap beside a
        // failed block stands in, or the player's, whichever is longer: a
        // gap beside a failed block may hide nothing, and the tape may run
        // slow.
        std::optional<double> betweenFiles, unsuspected, besideFailed;
        for (std::size_t i = 1; i < blocks.size(); ++i) {
            const std::optional<double> gap = Gap(blocks[i - 1], blocks[i]);
            if (!gap) continue;
            const Role before = blocks[i - 1].Kind, after = blocks[i].Kind;
            if (before == Role::Unknown || after == Role::Unknown) {
                besideFailed = std::min(besideFailed.value_or(*gap), *gap);
            }
            if (before == Role::LastData && after == Role::Header) {
                betweenFiles = std::min(betweenFiles.value_or(*gap), *gap);
            }
            if (before != Role::Unknown && after != Role::Unknown && !(FileMayGoOn(before) && after == Role::Header)) {
                unsuspected = std::min(unsuspected.value_or(*gap), *gap);
            }
        }
        const double player = std::max(kFastTape * kPlayerGapSeconds, besideFailed.value_or(0.0));
        usualGap_ = betweenFiles.value_or(unsuspected.value_or(player));
        gapInFile_ = unsuspected.value_or(player);
    }

    static std::optional<double> Gap(const PlacedBlock& before, const PlacedBlock& after) {
        const double gap = after.Start - before.End;
        if (std::isnan(gap) || gap < 0) return std::nullopt;
        return gap;
    }

    // Between `before` and `after`, with a gap on either side of it.
    bool Between(const PlacedBlock& before, const PlacedBlock& after) const {
        const std::optional<double> gap = Gap(before, after);
        return gap && shortestBlock_ && *gap >= usualGap_ + *shortestBlock_;
    }

    // After `last`, up to the end of the recording.
    bool AtEnd(const PlacedBlock& last) const {
        if (!recording_ || std::isnan(last.End)) return false;
        const double rest = *recording_ - last.End;
        return shortestBlock_ && rest >= gapInFile_ + *shortestBlock_;
    }

private:
    std::optional<double> recording_;
    std::optional<double> shortestBlock_;
    double usualGap_ = 0;
    double gapInFile_ = 0;
};

std::string DataMissingLine(std::size_t after, const PlacedBlock& block, const std::string& fileName) {
    std::string why;
    if (block.Kind == Role::Header) {
        why = "header \"" + block.Name + "\" has no data";
    } else if (!fileName.empty()) {
        why = "file \"" + fileName + "\" stops on a full data block";
    } else {
        why = "a file stops on a full data block";
    }
    return "....After block " + std::to_string(after) + ": a data block is missing (" + why + ")";
}

}  // namespace

PlacedBlock::Role RoleOf(const BlockCheck& check, bool good) {
    if (!good) return Role::Unknown;
    switch (check.BlockKind) {
        case BlockCheck::Kind::Header: return Role::Header;
        case BlockCheck::Kind::Data:
            return check.Chunks == static_cast<std::int32_t>(kMaxDataBlockChunks) &&
                           check.Length == kFirstChunkOffset + kMaxDataBlockChunks * kChunkStride
                       ? Role::FullData
                       : Role::LastData;
        case BlockCheck::Kind::Unstructured: break;
    }
    return Role::Unknown;
}

PlacedBlock PlaceBlock(const BlockCheck& check, bool good, double start, double end) {
    PlacedBlock place;
    place.Kind = RoleOf(check, good);
    if (place.Kind == Role::Header) place.Name = PrintableName(check.Name);
    place.Start = start;
    place.End = end;
    return place;
}

std::vector<MissingBlock> FindMissingBlocks(std::span<const PlacedBlock> blocks, double recordingSeconds) {
    std::vector<MissingBlock> missing;
    if (blocks.empty()) return missing;
    const RoomForBlock room(blocks, recordingSeconds);
    if (IsData(blocks.front().Kind)) {
        missing.push_back({0, "....Before block 1: the recording starts inside a file (no header)"});
    }
    std::string fileName;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const PlacedBlock& block = blocks[i];
        if (block.Kind == Role::Header) fileName = block.Name;
        if (block.Kind == Role::Unknown) fileName.clear();
        const std::size_t number = i + 1;
        if (i + 1 == blocks.size()) {
            if (FileMayGoOn(block.Kind) && room.AtEnd(block)) {
                missing.push_back({number, DataMissingLine(number, block, fileName)});
            }
            break;
        }
        const PlacedBlock& next = blocks[i + 1];
        if (block.Kind == Role::LastData && IsData(next.Kind)) {
            missing.push_back({number, "....After block " + std::to_string(number) +
                                           ": a header block is missing (data block " + std::to_string(number + 1) +
                                           " follows the last block of a file)"});
        } else if (FileMayGoOn(block.Kind) && next.Kind == Role::Header && room.Between(block, next)) {
            missing.push_back({number, DataMissingLine(number, block, fileName)});
        }
    }
    return missing;
}

std::string MissingCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " block missing" : " blocks missing");
}

}  // namespace zoka

// The menu's "Play from": one item for each file of the loaded tape, and
// what the live display needs to follow a playback that starts at one of
// them, so that its counter and blocks are those of the whole tape.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "deck/core/tape_meter.h"
#include "operations/tape_contents.h"

namespace zoka {

// The files of the tape file at `path`; nothing when it can't be read.
std::optional<TapeContents> ReadTapeContents(const std::filesystem::path& path);

// "3  LOADER  (90 bytes, starts at 1:02)": the file's number, its name (or
// "no header"), its size and where it starts at `speed`, one per file.
std::vector<std::string> PlayFromItems(const TapeContents& contents, TapeSpeed speed);

// A playback of the signal from file `file` (1 for the first) on: the map
// of the whole tape's blocks at `speed`, and where among them its first
// sample lies.
struct PlayedFrom {
    TapeMap Map;
    std::int64_t Start = 0;
};
PlayedFrom PlayedFromFile(const TapeContents& contents, TapeSpeed speed, int file);

}  // namespace zoka

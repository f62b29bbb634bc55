// Building: joins image files into a new tape file, each file as a header
// block followed by its data blocks, with a CRC on every chunk.
#pragma once

#include <cstdint>
#include <string>

namespace zoka {

// The description that every built tape file carries (32 bytes; the rest
// of the field is zero).
inline constexpr char kBuilderDescription[] = "Tape File created by ZOKA 2.1   ";
inline constexpr char kTempTapeFileName[] = "~zokamp.tap";

// Blocks that an image file of `size` bytes takes: its header block and
// one data block for every 4096 bytes begun.
std::uint64_t BlocksForImageFile(std::uint64_t size);

// Copies `from` onto `to` so that `to` is either the complete copy or left
// as it was: the copy is written beside `to` and renamed onto it.
bool CopyOntoChosenName(const std::string& from, const std::string& to);

// The work of the menu item "Build a .TAP file": asks for image files in the
// open dialog, writes the tape into the temporary folder, asks for its name
// in the save dialog and copies it there. Reports every step. A file that
// can't be read, a name longer than 253 bytes or more than 31 blocks in all
// stop it before anything is written.
void BuildTapeFile();

}  // namespace zoka

// The open and save dialogs of the deck: tape files first, all files
// second (a picture: SVG or PNG), "tap" added to a saved name without an extension, and a question
// before a file is overwritten. A confirmed choice makes the chosen file's
// folder the current one.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zoka {

struct OpenChoice {
    // Tape files (1) or all files (2) shown first.
    int FilterIndex = 1;
    bool Several = false;
};

// The files chosen (UTF-8), none when cancelled.
std::vector<std::string> ChooseFilesToOpen(HWND owner, const OpenChoice& choice);
// The name to save under (UTF-8), none when cancelled.
std::optional<std::string> ChooseFileToSave(HWND owner, const std::string& suggested);
// The name to save a picture under (UTF-8), ending in ".svg" or ".png":
// a name without either takes the kind chosen. None when cancelled.
std::optional<std::string> ChoosePictureToSave(HWND owner, const std::string& suggested);

}  // namespace zoka

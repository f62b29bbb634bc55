// The picture of a recovery on Windows: a window of its own that paints the
// timeline's shapes (LayOutTimeline) with GDI, scaled to fit, and saves the
// picture as SVG (the SVG writer's text) or PNG (the shapes drawn at their
// own size). It shows itself without taking the keyboard from the deck.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/timeline_layout.h"

namespace zoka {

// Paints `layout` on `dc` from (0, 0), `scale` device pixels to its unit.
void PaintTimeline(HDC dc, const TimelineLayout& layout, double scale);

struct TimelinePicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;  // rows from the top, three bytes a pixel
};
// `layout` painted at its own size.
TimelinePicture DrawTimeline(const TimelineLayout& layout);

// Saves `layout` as `target`: PNG when its name ends in ".png", SVG
// otherwise; written in `tempFolder` first and saved onto `target`. On
// failure `problem` says why.
bool SaveTimeline(const TimelineLayout& layout, const std::filesystem::path& tempFolder,
                  const std::filesystem::path& target, std::string& problem);

class RecoveryPictureWindow {
public:
    explicit RecoveryPictureWindow(HWND owner);
    ~RecoveryPictureWindow();
    RecoveryPictureWindow(const RecoveryPictureWindow&) = delete;
    RecoveryPictureWindow& operator=(const RecoveryPictureWindow&) = delete;

    // Shows `layout` under `title`, at its own size where the screen has
    // room, and not active: the deck keeps its keys. "Save as..." writes
    // through `tempFolder`.
    void ShowPicture(TimelineLayout layout, const std::string& title, std::filesystem::path tempFolder);
    HWND Handle() const { return window_; }
    const TimelineLayout& Layout() const { return layout_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    void Paint();
    void PlaceButtons();
    void SaveAs();

    std::filesystem::path tempFolder_;
    HWND window_ = nullptr;
    HWND saveButton_ = nullptr;
    HWND closeButton_ = nullptr;
    HFONT font_ = nullptr;
    TimelineLayout layout_;
};

}  // namespace zoka

// The output box: a tool window beside the deck with the report lines of
// the tape work, white on black. It never takes the focus from the deck,
// goes and comes back with the deck, and keeps the width the user gives it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "deck/core/deck_settings.h"

namespace zoka {

class OutputBox {
public:
    OutputBox(HWND deck, DeckSettings& settings, int scale);
    ~OutputBox();
    OutputBox(const OutputBox&) = delete;
    OutputBox& operator=(const OutputBox&) = delete;

    HWND Handle() const { return window_; }
    // Shows the box beside the deck (unless `hidden`) and adds the line.
    void ReportLine(const std::string& text, bool hidden);
    void EmptyLog();
    std::vector<std::string> Lines() const;
    // Right of the deck, level with its top.
    void Place();
    void Show();
    void Hide();
    bool Visible() const;
    int OuterWidth() const;
    // The text and the width scale with the deck.
    void ApplyScale(int scale);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    void MakeFont();

    HWND deck_;
    DeckSettings& settings_;
    int scale_;
    HWND window_ = nullptr;
    HWND text_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH black_ = nullptr;
    bool scaling_ = false;
};

}  // namespace zoka

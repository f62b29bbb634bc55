// Where the deck window goes on the screen, in the screen's pixels: the
// snapping of a dragged deck to the screen's edges, and a grown deck kept
// whole on its screen. Both deck front ends place their window by it.
#pragma once

namespace zoka {

struct ScreenPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

inline constexpr int kSnapDistance = 20;

// Where a dragged deck window lands: edges within 20 pixels of a screen
// edge snap to it, counting a visible output box as part of the deck on its
// right. `wanted` is the top-left corner the drag asks for; `screen` the
// whole area of the screen the deck is on; `outputBoxWidth` the output
// box's outer width when it is visible, else 0.
ScreenPoint SnapDeckPosition(ScreenPoint wanted, ScreenSize deck, ScreenRect screen, int outputBoxWidth);

// Where a deck at `at` that has grown to `deck` goes so that it stays whole
// on `screen`: it moves up and left only as far as it must; a deck larger
// than the screen keeps its top left corner on it.
ScreenPoint KeepDeckOnScreen(ScreenPoint at, ScreenSize deck, ScreenRect screen);

}  // namespace zoka

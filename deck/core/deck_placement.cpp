/*
 * Computes window corners from plain numbers, with no state and no calls to the window system;
 * snapping and keeping on screen are separate rules.
 */
#include "deck/core/deck_placement.h"

#include <algorithm>

namespace zoka {

ScreenPoint SnapDeckPosition(ScreenPoint wanted, ScreenSize deck, ScreenRect screen, int outputBoxWidth) {
    // Work in the screen's own coordinates: the rule knows only its size.
    int left = wanted.X - screen.X;
    int top = wanted.Y - screen.Y;
    if (left < kSnapDistance) {
        left = 0;
    } else if (left + deck.Width > screen.Width - kSnapDistance - outputBoxWidth) {
        // On a screen 1920 wide, a deck 125 wide without an output box snaps once left passes
        // 1775, and lands at 1795.
        left = screen.Width - deck.Width - outputBoxWidth;
    }
    if (top < kSnapDistance) {
        top = 0;
    } else if (top + deck.Height > screen.Height - kSnapDistance) {
        top = screen.Height - deck.Height;
    }
    return {screen.X + left, screen.Y + top};
}

ScreenPoint KeepDeckOnScreen(ScreenPoint at, ScreenSize deck, ScreenRect screen) {
    const int left = std::max(screen.X, std::min(at.X, screen.X + screen.Width - deck.Width));
    const int top = std::max(screen.Y, std::min(at.Y, screen.Y + screen.Height - deck.Height));
    return {left, top};
}

}  // namespace zoka

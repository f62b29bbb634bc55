/*
 * Computes window positions from plain rectangles, without touching a window.
 */
#include "deck/qt/snapping.h"

#include <algorithm>

namespace zoka {

QPoint SnapDeckPosition(QPoint wanted, QSize deck, QRect screen, int outputBoxWidth) {
    // Work in the screen's own coordinates: the rule knows only its size.
    int left = wanted.x() - screen.x();
    int top = wanted.y() - screen.y();
    if (left < kSnapDistance) {
        // Positions beyond the edge land here too: -50 becomes 0.
        left = 0;
    } else if (left + deck.width() > screen.width() - kSnapDistance - outputBoxWidth) {
        // With a 1920 wide screen, a 400 wide deck and no box, 1505 ends at 1905, past 1900, and
        // snaps to 1520.
        left = screen.width() - deck.width() - outputBoxWidth;
    }
    if (top < kSnapDistance) {
        top = 0;
    } else if (top + deck.height() > screen.height() - kSnapDistance) {
        top = screen.height() - deck.height();
    }
    return {screen.x() + left, screen.y() + top};
}

QPoint KeepDeckOnScreen(QPoint at, QSize deck, QRect screen) {
    // The maximum comes last, so the left edge wins when the deck is too wide.
    const int left = std::max(screen.left(), std::min(at.x(), screen.x() + screen.width() - deck.width()));
    const int top = std::max(screen.top(), std::min(at.y(), screen.y() + screen.height() - deck.height()));
    return {left, top};
}

}  // namespace zoka

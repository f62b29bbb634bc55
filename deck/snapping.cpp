#include "deck/snapping.h"

namespace zoka {

QPoint SnapDeckPosition(QPoint wanted, QSize deck, QRect screen, int outputBoxWidth) {
    // Work in the screen's own coordinates: the rule knows only its size.
    int left = wanted.x() - screen.x();
    int top = wanted.y() - screen.y();
    if (left < kSnapDistance) {
        left = 0;
    } else if (left + deck.width() > screen.width() - kSnapDistance - outputBoxWidth) {
        left = screen.width() - deck.width() - outputBoxWidth;
    }
    if (top < kSnapDistance) {
        top = 0;
    } else if (top + deck.height() > screen.height() - kSnapDistance) {
        top = screen.height() - deck.height();
    }
    return {screen.x() + left, screen.y() + top};
}

}  // namespace zoka

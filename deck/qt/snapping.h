// Where a dragged deck window lands: edges within 20 pixels of a screen
// edge snap to it, counting a visible output box as part of the deck on
// its right.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zoka {

inline constexpr int kSnapDistance = 20;

// `wanted` is the top-left corner the drag asks for; `screen` the whole
// area of the screen the deck is on; `outputBoxWidth` the output box's
// outer width when it is visible, else 0.
QPoint SnapDeckPosition(QPoint wanted, QSize deck, QRect screen, int outputBoxWidth);

// Where a deck at `at` that has grown to `deck` goes so that it stays whole
// on `screen`: it moves up and left only as far as it must; a deck larger
// than the screen keeps its top left corner on it.
QPoint KeepDeckOnScreen(QPoint at, QSize deck, QRect screen);

}  // namespace zoka

// How large the deck and its output box are: the deck drawn 1, 2 or 3 times
// its size, pixel for pixel, and the output box as wide as the user made
// it, its width and text scaled with the deck. Both are kept in the settings between runs.
#pragma once

#include <QPixmap>
#include <QSettings>

namespace zoka {

inline constexpr int kSmallestDeckScale = 1;
inline constexpr int kLargestDeckScale = 3;
// Until the user chooses a Size, the deck takes the largest one at which it
// is at most five eighths of the screen's height: 2x from 746 pixels high
// (1024 x 768 and 1920 x 1080 alike, where 1x is too small to read), 3x
// from 1119, and 1x below 746, where 2x would hardly fit.
inline constexpr int kDeckShareOfScreenNumerator = 5;
inline constexpr int kDeckShareOfScreenDenominator = 8;

// The output box as it first opens, with the deck at 1x: wide enough for a
// line a run adds at each block ("..Block 21 of 31, 14:56 left",
// "....Block 21: data, 16 of 16 chunks good") to fit on one line.
inline constexpr int kOutputBoxWidth = 260;
inline constexpr int kOutputBoxHeight = 211;
// Narrower, no report line would be readable.
inline constexpr int kNarrowestOutputBox = 100;

// The deck's settings file, which keeps what the user chose between runs.
QSettings DeckSettings();

// The scale a first start chooses on a screen `screenHeight` pixels high:
// never below kSmallestDeckScale (a tiny screen, or none) nor above
// kLargestDeckScale.
int DefaultDeckScale(int screenHeight);
// The setting "Size", or the default for the screen when it is not set or
// not 1, 2 or 3.
int StoredDeckScale(int screenHeight);
void StoreDeckScale(int scale);

// The setting "OutputBoxWidth", or the box's first width; never narrower
// than kNarrowestOutputBox. Widths are kept as they are with the deck at
// 1x: the box is as many times wider as the deck is drawn larger.
int StoredOutputBoxWidth();
void StoreOutputBoxWidth(int width);

// `picture` `scale` times as large, each pixel a square of scale x scale:
// crisp, with no colour between the picture's own.
QPixmap ScaledPicture(const QPixmap& picture, int scale);

}  // namespace zoka

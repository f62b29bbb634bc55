#include "deck/qt/deck_size.h"

#include <algorithm>

#include <QSettings>

#include "deck/qt/skin.h"

namespace zoka {

namespace {

constexpr char kScaleKey[] = "Size";
constexpr char kBoxWidthKey[] = "OutputBoxWidth";

}  // namespace

QSettings DeckSettings() { return QSettings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA")); }

int DefaultDeckScale(int screenHeight) {
    int scale = kSmallestDeckScale;
    while (scale < kLargestDeckScale &&
           kDeckShareOfScreenDenominator * kDeckHeight * (scale + 1) <= kDeckShareOfScreenNumerator * screenHeight) {
        ++scale;
    }
    return scale;
}

int StoredDeckScale(int screenHeight) {
    bool number = false;
    const int scale = DeckSettings().value(QString::fromUtf8(kScaleKey)).toInt(&number);
    if (!number || scale < kSmallestDeckScale || scale > kLargestDeckScale) return DefaultDeckScale(screenHeight);
    return scale;
}

void StoreDeckScale(int scale) { DeckSettings().setValue(QString::fromUtf8(kScaleKey), scale); }

int StoredOutputBoxWidth() {
    bool number = false;
    const int width = DeckSettings().value(QString::fromUtf8(kBoxWidthKey)).toInt(&number);
    if (!number) return kOutputBoxWidth;
    return std::max(width, kNarrowestOutputBox);
}

void StoreOutputBoxWidth(int width) { DeckSettings().setValue(QString::fromUtf8(kBoxWidthKey), width); }

QPixmap ScaledPicture(const QPixmap& picture, int scale) {
    if (scale <= 1 || picture.isNull()) return picture;
    return picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace zoka

// How large the deck and its output box are: the deck drawn 1, 2 or 3 times
// its size, pixel for pixel, and the output box as wide as the user made
// it, its width and text scaled with the deck. Both are kept in the settings between runs.
#pragma once

#include <optional>
#include <string>

#include <QPixmap>
#include <QSettings>

#include "deck/core/deck_settings.h"

namespace zoka {

// The deck's settings file, which keeps what the user chose between runs.
QSettings DeckSettingsFile();

// The settings file as the deck's core reads and writes it.
class SettingsFileStore final : public SettingsStore {
public:
    std::optional<std::string> Read(const std::string& key) const override;
    void Write(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
};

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

/*
 * Keeps the deck's scale and output box width in the settings and enlarges its pictures. The free
 * functions go through a DeckSettings made for the call, over a SettingsFileStore that turns each
 * read, write or removal into a QSettings access.
 */
#include "deck/qt/deck_size.h"

#include <QSettings>

namespace zoka {

QSettings DeckSettingsFile() { return QSettings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA")); }

std::optional<std::string> SettingsFileStore::Read(const std::string& key) const {
    const QVariant value = DeckSettingsFile().value(QString::fromStdString(key));
    // A key that is not set gives nullopt, distinct from one stored with an empty text.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

void SettingsFileStore::Write(const std::string& key, const std::string& value) {
    DeckSettingsFile().setValue(QString::fromStdString(key), QString::fromStdString(value));
}

void SettingsFileStore::Remove(const std::string& key) { DeckSettingsFile().remove(QString::fromStdString(key)); }

namespace {

DeckSettings Settings() {
    // Static, so the store is still there once the function has returned.
    static SettingsFileStore store;
    return DeckSettings(store);
}

}  // namespace

int StoredDeckScale(int screenHeight) { return Settings().DeckScale(screenHeight); }

void StoreDeckScale(int scale) { Settings().SetDeckScale(scale); }

int StoredOutputBoxWidth() { return Settings().OutputBoxWidth(); }

void StoreOutputBoxWidth(int width) { Settings().SetOutputBoxWidth(width); }

QPixmap ScaledPicture(const QPixmap& picture, int scale) {
    // At 2, a 20 x 30 picture becomes 40 x 60.
    if (scale <= 1 || picture.isNull()) return picture;
    return picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace zoka

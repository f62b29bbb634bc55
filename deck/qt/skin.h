// The deck's pictures: bitmaps from the "Skin" folder of the current
// folder when the user supplies them, the built-in ones otherwise.
#pragma once

#include <QPixmap>
#include <QString>

#include "deck/core/deck_settings.h"

namespace zoka {

// The size of the deck window and of its built-in picture: kDeckWidth x
// kDeckHeight.

// "Skin/" + file name, relative to the current folder.
QString SkinFile(const QString& fileName);

// True when `path` can be opened for reading (the file is closed again).
bool CanOpenForReading(const QString& path);

// Reads a Windows bitmap file; a file that can't be opened or is not a
// readable bitmap raises PlatformError.
QPixmap LoadBitmapFile(const QString& path);

// One of the built-in bitmaps: "DECK", "LOGO", a key ("RECORD", "PLAY",
// "STOP", "PAUSE", "EJECT") or a key's disabled look ("RECORD_DISABLED"...),
// which shows the key's symbol greyed.
QPixmap BuiltInBitmap(const QString& name);

// Skin/DECK.BMP when it can be opened, else the built-in deck.
QPixmap LoadDeckPicture();

struct ButtonLooks {
    QPixmap Disabled;
    QPixmap Enabled;
};

// When Skin/<name>.BMP can be opened, both looks come from the skin folder
// (the disabled one from Skin/<name>_DISABLED.BMP, else from
// Skin/DISABLED.BMP, which must then exist); otherwise both are built in.
ButtonLooks LoadButtonLooks(const QString& name);

}  // namespace zoka

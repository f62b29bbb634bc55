#include "deck/qt/skin.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "deck/core/platform_error.h"

namespace zoka {

QString SkinFile(const QString& fileName) { return QStringLiteral("Skin/") + fileName; }

bool CanOpenForReading(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

QPixmap LoadBitmapFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PlatformError(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(QFileInfo(path).absoluteFilePath(), file.errorString())
                                .toStdString());
    }
    QImageReader reader(&file, "BMP");
    QImage image = reader.read();
    if (image.isNull()) {
        throw PlatformError(QStringLiteral("\"%1\" is not a readable bitmap: %2")
                                .arg(QFileInfo(path).absoluteFilePath(), reader.errorString())
                                .toStdString());
    }
    return QPixmap::fromImage(image);
}

QPixmap BuiltInBitmap(const QString& name) {
    return LoadBitmapFile(QStringLiteral(":/") + name + QStringLiteral(".BMP"));
}

QPixmap LoadDeckPicture() {
    const QString skin = SkinFile(QStringLiteral("DECK.BMP"));
    if (CanOpenForReading(skin)) return LoadBitmapFile(skin);
    return BuiltInBitmap(QStringLiteral("DECK"));
}

ButtonLooks LoadButtonLooks(const QString& name) {
    const QString own = SkinFile(name + QStringLiteral(".BMP"));
    if (CanOpenForReading(own)) {
        // The key's own disabled look, else the one that every key of the
        // skin shares. That one is not tested first: a skin that gives a
        // key its own picture must give it a disabled look too.
        const QString ownDisabled = SkinFile(name + QStringLiteral("_DISABLED.BMP"));
        QPixmap disabled =
            LoadBitmapFile(CanOpenForReading(ownDisabled) ? ownDisabled : SkinFile(QStringLiteral("DISABLED.BMP")));
        return {std::move(disabled), LoadBitmapFile(own)};
    }
    return {BuiltInBitmap(name + QStringLiteral("_DISABLED")), BuiltInBitmap(name)};
}

}  // namespace zoka

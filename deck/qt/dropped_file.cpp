#include "deck/qt/dropped_file.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace zoka {

namespace {

// Where the tape signature and a wave file's tags stand in their files.
constexpr qint64 kTapeSignatureOffset = 128;
constexpr char kTapeSignature[] = "ENTERPRISE 128K TAPE FILE";

QByteArray Start(const QString& path, qint64 length) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(length);
}

}  // namespace

DroppedFileKind KindOfDroppedFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return DroppedFileKind::Other;
    const QString suffix = info.suffix().toLower();
    if (suffix == QStringLiteral("tap")) return DroppedFileKind::Tape;
    if (suffix == QStringLiteral("wav")) return DroppedFileKind::Recording;
    const QByteArray start = Start(path, kTapeSignatureOffset + qint64(sizeof kTapeSignature) - 1);
    if (start.startsWith("RIFF") && start.mid(8, 4) == "WAVE") return DroppedFileKind::Recording;
    if (start.mid(kTapeSignatureOffset) == kTapeSignature) return DroppedFileKind::Tape;
    return DroppedFileKind::Other;
}

QString DroppedLocalFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

}  // namespace zoka

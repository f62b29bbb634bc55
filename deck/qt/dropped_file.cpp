/*
 * Hands a Qt path on as a file system path to be judged, an empty one being Other, and picks the
 * single local file from a drag.
 */
#include "deck/qt/dropped_file.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace zoka {

DroppedFileKind KindOfDroppedFile(const QString& path) {
    if (path.isEmpty()) return DroppedFileKind::Other;
    return KindOfDroppedFile(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

QString DroppedLocalFile(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

}  // namespace zoka

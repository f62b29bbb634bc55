// What a file dropped on the deck is to the deck: a tape to load, a
// recording to recover, or nothing it takes.
#pragma once

#include <QString>

#include "deck/core/deck_arguments.h"

class QMimeData;

namespace zoka {

// KindOfDroppedFile of a path in Qt's form.
DroppedFileKind KindOfDroppedFile(const QString& path);

// The one local file that a drag carries; empty when it carries none,
// several, or an address that is not a local file.
QString DroppedLocalFile(const QMimeData& data);

}  // namespace zoka

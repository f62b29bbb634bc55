// What a file dropped on the deck is to the deck: a tape to load, a
// recording to recover, or nothing it takes.
#pragma once

#include <QString>

class QMimeData;

namespace zoka {

enum class DroppedFileKind { Other, Tape, Recording };

// A ".tap" name, or a file with the tape signature, is a tape; a ".wav"
// name, or a file that starts as a RIFF WAVE file, is a recording. Names
// are compared without regard to case.
DroppedFileKind KindOfDroppedFile(const QString& path);

// The one local file that a drag carries; empty when it carries none,
// several, or an address that is not a local file.
QString DroppedLocalFile(const QMimeData& data);

}  // namespace zoka

/*
 * Plays a stretch of a file and then silence as one seekable, read-only device. Load sets the two
 * lengths and points samples_ at the mapped or copied bytes, readData serves them from the
 * device's position, and Unload drops the pointer with the memory behind it.
 */
#include "deck/qt/playback_source.h"

#include <algorithm>
#include <cstring>

namespace zoka {

PlaybackSource::~PlaybackSource() { Unload(); }

bool PlaybackSource::Load(const QString& path, qint64 offset, qint64 length, qint64 silenceLength, char silence,
                          QString& error) {
    Unload();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        error = file_.errorString();
        return false;
    }
    // Cut to what the file holds: 1000 bytes with offset 44 leave at most 956, and an offset past
    // the end leaves 0.
    length = std::clamp<qint64>(file_.size() - offset, 0, length);
    if (length > 0) {
        samples_ = file_.map(offset, length);
        if (samples_ == nullptr) {
            // Some file systems can't map: read it all instead.
            file_.seek(offset);
            copy_ = file_.read(length);
            length = copy_.size();
            samples_ = reinterpret_cast<const uchar*>(copy_.constData());
        }
    }
    length_ = length;
    silenceLength_ = silenceLength;
    silence_ = silence;
    return true;
}

void PlaybackSource::Unload() {
    close();
    samples_ = nullptr;
    copy_.clear();
    if (file_.isOpen()) file_.close();  // unmaps
    length_ = 0;
    silenceLength_ = 0;
}

qint64 PlaybackSource::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    qint64 done = 0;
    if (at < length_) {
        done = std::min(maxSize, length_ - at);
        std::memcpy(data, samples_ + at, static_cast<std::size_t>(done));
    }
    // One read may span both parts: with 100 file bytes, 50 of silence and 40 wanted at 90, 10 are
    // copied and 30 filled.
    const qint64 silent = std::min(maxSize - done, size() - (at + done));
    if (silent > 0) {
        std::memset(data + done, silence_, static_cast<std::size_t>(silent));
        done += silent;
    }
    return done;
}

qint64 PlaybackSource::writeData(const char*, qint64) { return -1; }

}  // namespace zoka

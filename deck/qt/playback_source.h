// What a playback sends to the sound server: the samples of a wave file,
// read where they lie in the file (mapped into memory, not copied: a full
// tape at Half speed is 45 MB, and copying it held the first sound back by
// a fifth of a second), then a stretch of silence.
#pragma once

#include <cstdint>
#include <span>

#include <QByteArray>
#include <QFile>
#include <QIODevice>

namespace zoka {

class PlaybackSource : public QIODevice {
    Q_OBJECT

public:
    PlaybackSource() = default;
    ~PlaybackSource() override;

    // Takes `length` bytes of the file `path` from `offset` (as many as it
    // holds), then `silenceLength` bytes of `silence`. False, with the
    // file's error in `error`, when it can't be read. Open the device to
    // play it from the start.
    bool Load(const QString& path, qint64 offset, qint64 length, qint64 silenceLength, char silence, QString& error);
    // Lets the file go: it may be written again.
    void Unload();

    // The file's samples, without the silence after them.
    std::span<const std::uint8_t> FileSamples() const {
        return {reinterpret_cast<const std::uint8_t*>(samples_), static_cast<std::size_t>(length_)};
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return length_ + silenceLength_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QFile file_;
    const uchar* samples_ = nullptr;  // in the mapping of file_, or in copy_
    QByteArray copy_;                 // where the file could not be mapped
    qint64 length_ = 0;
    qint64 silenceLength_ = 0;
    char silence_ = 0;
};

}  // namespace zoka

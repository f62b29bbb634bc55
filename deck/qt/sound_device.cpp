/*
 * Plays and records wave data through one PulseStream, as a small state machine around an opened
 * file. Open checks the header and loads the samples; Play and StartRecording both go through
 * StartRun, and a timer then calls WatchRun to collect recorded bytes and gaps and to notice a run
 * that ended by itself. Runs are ended through EndRun, which fetches the stream's last data before
 * stopping it. A recording gathers in memory until Save writes it behind the header kept from
 * Open.
 */
#include "deck/qt/sound_device.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QCoreApplication>
#include <QFile>

#include "format/little_endian.h"

namespace zoka {

namespace {

constexpr qsizetype kHeaderSize = 44;
// Silence played after the file keeps the last block's end mark from being
// cut, and gives the receiver the rising edge that closes the last cycle.
constexpr std::uint32_t kTrailingSilenceMilliseconds = 500;
// How often a run is looked at: what it recorded, whether it ended.
constexpr int kWatchMilliseconds = 20;

const std::uint8_t* Bytes(const QByteArray& header, qsizetype offset) {
    return reinterpret_cast<const std::uint8_t*>(header.constData() + offset);
}

std::uint32_t Field32(const QByteArray& header, qsizetype offset) { return LoadLe32(Bytes(header, offset)); }

std::uint16_t Field16(const QByteArray& header, qsizetype offset) { return LoadLe16(Bytes(header, offset)); }

void SetField32(QByteArray& header, qsizetype offset, std::uint32_t value) {
    StoreLe32(reinterpret_cast<std::uint8_t*>(header.data() + offset), value);
}

// Compares four bytes without a bounds check, so the caller must have checked the size of the
// header.
bool HasTag(const QByteArray& header, qsizetype offset, const char* tag) {
    return std::memcmp(header.constData() + offset, tag, 4) == 0;
}

// The format of a canonical PCM wave header; false when it is none the
// device plays.
bool FormatOf(const QByteArray& header, PulseFormat& format) {
    // The size test comes first because the field reads after it rely on all 44 bytes. Only the
    // layout with "data" at offset 36 passes; a file with another chunk in front of it is refused.
    if (header.size() < kHeaderSize || !HasTag(header, 0, "RIFF") || !HasTag(header, 8, "WAVE") ||
        !HasTag(header, 12, "fmt ") || !HasTag(header, 36, "data") || Field16(header, 20) != 1) {
        return false;
    }
    const int channels = Field16(header, 22);
    const auto rate = Field32(header, 24);
    const int bits = Field16(header, 34);
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || (bits != 8 && bits != 16)) return false;
    format = {bits, channels, rate};
    return true;
}

}  // namespace

SoundDevice::SoundDevice(QObject* parent) : WaveDevice(parent) {
    watch_.setInterval(kWatchMilliseconds);
    connect(&watch_, &QTimer::timeout, this, &SoundDevice::WatchRun);
}

SoundDevice::~SoundDevice() {
    // No report may reach the deck from a device that is going away.
    Notify = false;
    // Blocking stops new signals, and calls already queued for this object are dropped as well,
    // before EndRun stops the stream.
    blockSignals(true);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    EndRun();
}

void SoundDevice::Open() {
    // Opening again closes first, which drops a recording that was not saved.
    if (open_) Close();
    QFile file(FileName);
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        throw SoundDeviceError(QStringLiteral("The sound device can't open the file \"%1\": %2")
                                   .arg(FileName, file.errorString())
                                   .toStdString());
    }
    QByteArray header = file.read(kHeaderSize);
    PulseFormat format;
    if (!FormatOf(header, format)) {
        throw SoundDeviceError(
            QStringLiteral("The file \"%1\" is not a wave file that the sound device can play or record "
                           "(PCM, 8 or 16 bits, one or two channels).")
                .arg(FileName)
                .toStdString());
    }
    // The header's length is capped by what the file holds: 1000000 declared in a file of 500044
    // bytes gives 500000. The remainder is then cut to whole frames, so 1003 bytes of 16-bit
    // stereo become 1000.
    qint64 length = std::min<qint64>(Field32(header, 40), file.size() - kHeaderSize);
    const auto frameBytes = static_cast<qint64>(format.FrameBytes());
    length -= length % frameBytes;
    // Multiplying by the frame size last keeps the silence at whole frames: 44100 Hz 8-bit mono
    // gives 22050 bytes, and 11025 Hz 16-bit stereo gives 5512 frames, or 22048 bytes.
    const qint64 silenceLength = static_cast<qint64>(format.Rate) * kTrailingSilenceMilliseconds / 1000 * frameBytes;
    QString error;
    if (!playback_.Load(FileName, kHeaderSize, length, silenceLength, static_cast<char>(format.Silence()), error)) {
        throw SoundDeviceError(
            QStringLiteral("The sound device can't open the file \"%1\": %2").arg(FileName, error).toStdString());
    }

    // The members change only after every check has passed, so an Open that throws leaves the
    // device closed.
    header_ = std::move(header);
    format_ = format;
    silenceLength_ = silenceLength;
    played_ = 0;
    loss_.clear();
    recorded_.clear();
    open_ = true;
    mode_ = DeviceMode::Stopped;
    Report();
}

void SoundDevice::RequireOpen() const {
    if (!open_) throw SoundDeviceError("The sound device is not open.");
}

void SoundDevice::Play() {
    RequireOpen();
    StartRun(false);
}

void SoundDevice::StartRecording() {
    RequireOpen();
    StartRun(true);
}

// Only stores the names: a run in progress stays where it is, and the next StartRun uses them.
void SoundDevice::UseDevices(const std::string& output, const std::string& input) {
    output_ = output;
    input_ = input;
}

// The swap empties the member, so each notice is handed out once.
std::string SoundDevice::TakeNotice() {
    std::string notice;
    notice.swap(notice_);
    return notice;
}

// Ends the run in progress, then tries the chosen device and, if the server has lost it, the
// default one. Throws when no stream could be started.
void SoundDevice::StartRun(bool recording) {
    EndRun();
    notice_.clear();
    const auto start = [&](const std::string& device, std::string& error) {
        return recording ? stream_.Record(format_, device, error)
                         : stream_.Play(format_, playback_.FileSamples(), static_cast<std::size_t>(silenceLength_),
                                        device, error);
    };
    const std::string& chosen = recording ? input_ : output_;
    std::string error;
    bool started = start(chosen, error);
    // A chosen device that the server no longer has: the default one plays.
    if (!started && !chosen.empty() && stream_.ServerAnswered() && PulseStream::HasNoDevice(chosen, recording)) {
        // The second try has its own error text, which replaces the first only if the default
        // device fails too.
        std::string again;
        started = start({}, again);
        if (started) {
            notice_ = std::string("..Sound ") + (recording ? "input" : "output") + " \"" + chosen +
                      "\" is gone: the default one " + (recording ? "records" : "plays");
        } else {
            error = again;
        }
    }
    if (!started) {
        // Two exception types let the caller tell a server that can't be reached from one that
        // refused the stream.
        if (!stream_.ServerAnswered()) throw NoSoundServerError(error);
        throw SoundDeviceError("The sound server refused the " + std::string(recording ? "recording" : "playback") +
                               ": " + error);
    }
    // Cleared only once a new recording runs, so a failed start or a playback leaves the earlier
    // recording in memory.
    if (recording) recorded_.clear();
    gaps_.clear();
    loss_.clear();
    played_ = 0;
    // Keeps its value after the run, so RunSamples and SamplesDone go on describing the last one.
    recordingRun_ = recording;
    mode_ = recording ? DeviceMode::Recording : DeviceMode::Playing;
    watch_.start();
    Report();
}

void SoundDevice::Stop() {
    RequireOpen();
    EndRun();
    mode_ = DeviceMode::Stopped;
    Report();
}

void SoundDevice::Pause() {
    RequireOpen();
    if (mode_ == DeviceMode::Playing || mode_ == DeviceMode::Recording) {
        // Brings recorded_ up to date with the stream before the pause is reported.
        if (mode_ == DeviceMode::Recording) TakeRecording();
        stream_.Pause();
        // Resume needs this to return to Playing or Recording.
        pausedRun_ = mode_;
        mode_ = DeviceMode::Paused;
    }
    Report();
}

void SoundDevice::Resume() {
    RequireOpen();
    if (mode_ == DeviceMode::Paused) {
        stream_.Resume();
        mode_ = pausedRun_;
    }
    Report();
}

void SoundDevice::Save() {
    RequireOpen();
    // Fetches what arrived since the last timer tick, so that saving during a run includes it.
    if (stream_.Running()) TakeRecording();
    const qsizetype length = recorded_.size();
    QByteArray header = header_;
    // The RIFF size leaves out its own first 8 bytes: 1000 recorded bytes give 1036 here and 1000
    // in the data field.
    SetField32(header, 4, static_cast<std::uint32_t>(length + kHeaderSize - 8));
    SetField32(header, 40, static_cast<std::uint32_t>(length));

    QFile file(FileName);
    // The flush is part of the test because QFile buffers writes, and a full disk may show only
    // then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != header.size() ||
        file.write(recorded_) != length || !file.flush()) {
        throw SoundDeviceError(QStringLiteral("The sound device can't save the recording to \"%1\": %2")
                                   .arg(FileName, file.errorString())
                                   .toStdString());
    }
    file.close();
    Report();
}

void SoundDevice::Close() {
    if (!open_) return;
    // The run must end before Unload, since the stream plays straight from the loaded samples.
    EndRun();
    open_ = false;
    mode_ = DeviceMode::NotReady;
    playback_.Unload();
    recorded_.clear();
    Report();
}

void SoundDevice::EndRun() {
    watch_.stop();
    if (!stream_.Running()) return;
    if (recordingRun_) {
        TakeRecording();
    } else {
        // Both calls must come before Stop: PlayedBytes asks the stream only while it runs and
        // afterwards returns the value stored here.
        TakeServerGaps();
        played_ = PlayedBytes();
    }
    stream_.Stop();
}

// Appends, so gaps from several ticks add up until TakeGaps collects them.
void SoundDevice::TakeServerGaps() {
    for (const std::int64_t gap : stream_.TakeGaps()) gaps_.push_back(gap);
}

void SoundDevice::TakeRecording() {
    std::vector<std::uint8_t> data;
    stream_.TakeRecorded(data);
    recorded_.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

void SoundDevice::WatchRun() {
    if (!stream_.Running()) {
        watch_.stop();
        return;
    }
    if (recordingRun_) {
        TakeRecording();
    } else {
        TakeServerGaps();
    }
    if (!stream_.Ended()) return;
    // Read before EndRun stops the stream. An empty text means the playback simply came to its
    // end, and loss_ stays empty.
    const std::string error = stream_.Error();
    if (!error.empty()) loss_ = QStringLiteral("PulseAudio: ") + QString::fromStdString(error);
    // What was recorded up to now stays for Save.
    EndRun();
    mode_ = DeviceMode::Stopped;
    Report();
}

qint64 SoundDevice::PlayedBytes() const {
    if (!stream_.Running()) return played_;
    // A recording has played nothing, whatever its length.
    return recordingRun_ ? 0 : stream_.Played();
}

std::vector<std::int64_t> SoundDevice::TakeGaps() {
    // Adds the gaps noted since the last timer tick.
    if (stream_.Running() && !recordingRun_) TakeServerGaps();
    std::vector<std::int64_t> gaps;
    gaps.swap(gaps_);
    return gaps;
}

// With 8-bit mono a byte is a sample, so the byte counts below serve as sample counts.
bool SoundDevice::Metered() const { return format_.Bits == 8 && format_.Channels == 1; }

std::span<const std::uint8_t> SoundDevice::RunSamples() const {
    if (!open_ || !Metered()) return {};
    if (!recordingRun_) return playback_.FileSamples();
    // This view points into recorded_, which may move when more is appended, so it must not be
    // kept across a timer tick.
    return {reinterpret_cast<const std::uint8_t*>(recorded_.constData()), static_cast<std::size_t>(recorded_.size())};
}

std::int64_t SoundDevice::SamplesDone() const {
    if (!open_ || !Metered()) return 0;
    if (recordingRun_) return recorded_.size();
    // A count beyond the file's own samples is held at their end: 50300 played of 50000 gives
    // 50000.
    return std::clamp<qint64>(PlayedBytes(), 0, static_cast<qint64>(playback_.FileSamples().size()));
}

}  // namespace zoka

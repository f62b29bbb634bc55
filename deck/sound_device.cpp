/*
 * Plays and records a wave file through Qt's audio streams, and turns to a direct connection with
 * the sound server when Qt has no device or its stream fails. Open checks the file and fixes the
 * format; Play or StartRecording then begins a run, which ends in EndRun whether by command, at
 * the end of the file or by a loss. A run belongs either to sink_ or source_, or to fallback_,
 * which a timer polls. The mode_ field tells what the receiver of a report will find, and
 * recorded_ keeps the sound after a run until Save has written it.
 */
#include "deck/sound_device.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include "format/little_endian.h"

namespace zoka {

namespace {

// The samples must start right behind these bytes, so a file with further chunks before its data
// is refused by FormatOf.
constexpr qsizetype kHeaderSize = 44;
// The sound server says a playback is idle while its own buffer still holds
// about 150 ms of it. Silence played after the file keeps the last block's
// end mark from being cut, and gives the receiver the rising edge that
// closes the last cycle.
constexpr qint64 kTrailingSilenceMicroseconds = 500000;
// The query blocks the calling thread, so this is also the longest that a silent pactl can hold up
// the start of a recording before it is killed.
constexpr int kServerQueryMilliseconds = 2000;

// No range is checked here: a caller must know that the header holds the bytes it asks for.
// FormatOf tests the size first for this reason.
const std::uint8_t* Bytes(const QByteArray& header, qsizetype offset) {
    return reinterpret_cast<const std::uint8_t*>(header.constData() + offset);
}

std::uint32_t Field32(const QByteArray& header, qsizetype offset) { return LoadLe32(Bytes(header, offset)); }

std::uint16_t Field16(const QByteArray& header, qsizetype offset) { return LoadLe16(Bytes(header, offset)); }

// Calling data() detaches a shared QByteArray, so writing into a copy leaves the original header
// as it was.
void SetField32(QByteArray& header, qsizetype offset, std::uint32_t value) {
    StoreLe32(reinterpret_cast<std::uint8_t*>(header.data() + offset), value);
}

bool HasTag(const QByteArray& header, qsizetype offset, const char* tag) {
    return std::memcmp(header.constData() + offset, tag, 4) == 0;
}

// The format of a canonical PCM wave header, or an invalid format.
QAudioFormat FormatOf(const QByteArray& header) {
    QAudioFormat format;
    // The size test stands first, and the short circuit keeps the tag and field reads from running
    // past a short header. Format code 1 is plain PCM.
    if (header.size() < kHeaderSize || !HasTag(header, 0, "RIFF") || !HasTag(header, 8, "WAVE") ||
        !HasTag(header, 12, "fmt ") || !HasTag(header, 36, "data") || Field16(header, 20) != 1) {
        return format;
    }
    const int channels = Field16(header, 22);
    const auto rate = Field32(header, 24);
    const int bits = Field16(header, 34);
    // The rate is still unsigned here; the upper limit also makes the later cast to int exact.
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000) return format;
    if (bits == 8) {
        format.setSampleFormat(QAudioFormat::UInt8);
    } else if (bits == 16) {
        format.setSampleFormat(QAudioFormat::Int16);
    } else {
        return format;
    }
    format.setChannelCount(channels);
    format.setSampleRate(static_cast<int>(rate));
    return format;
}

// The name of the sound server's default source. Qt does not mark any
// PulseAudio input as the default, so the server is asked directly.
QString ServerDefaultSource() {
    // An empty name covers a missing tool, a timeout and a failed query alike; ChooseInput then
    // falls back to the first input.
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty()) return {};
    QProcess query;
    query.start(pactl, {QStringLiteral("get-default-source")});
    if (!query.waitForFinished(kServerQueryMilliseconds)) {
        query.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while its child
        // still runs.
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// What Qt says about a stream that failed, in words.
QString ErrorText(QAudio::Error error) {
    switch (error) {
        case QAudio::OpenError: return QStringLiteral("the device could not be opened");
        case QAudio::IOError: return QStringLiteral("the sound could not be passed to or from the device");
        case QAudio::UnderrunError: return QStringLiteral("the device ran out of sound");
        case QAudio::FatalError:
            return QStringLiteral("the sound server has gone away or refused the stream (fatal error)");
        case QAudio::NoError: break;
    }
    return QStringLiteral("the device stopped");
}

QString NoDeviceText() {
    return QStringLiteral("No sound device was found. The sound server (PulseAudio or PipeWire) may not be running.");
}

// How far a run on the server checks on its thread.
constexpr int kServerRunWatchMilliseconds = 20;

}  // namespace

SoundDevice::SoundDevice(QObject* parent) : WaveDevice(parent) {
    // A run on the server is followed by polling: this timer collects recorded sound and notices
    // the end. RunOnServer starts it and EndRun stops it.
    fallbackWatch_.setInterval(kServerRunWatchMilliseconds);
    connect(&fallbackWatch_, &QTimer::timeout, this, &SoundDevice::WatchServerRun);
}

SoundDevice::~SoundDevice() {
    // Qt's audio streams may let the event loop run while they close: no
    // report may reach the deck from a device that is going away, and the
    // streams must go while the device is still whole.
    Notify = false;
    blockSignals(true);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    EndRun();
    // EndRun only schedules the deletion of a stream, so streams of this and earlier runs may
    // still be children here. Left to the QObject base, they would go after members such as
    // playback_, which a sink reads from.
    qDeleteAll(findChildren<QAudioSink*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QAudioSource*>(Qt::FindDirectChildrenOnly));
}

// A null device means that Qt knows no output, and Play then tries the server directly.
QAudioDevice SoundDevice::ChooseOutput() {
    const QAudioDevice preferred = QMediaDevices::defaultAudioOutput();
    if (!preferred.isNull()) return preferred;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    return outputs.isEmpty() ? QAudioDevice() : outputs.first();
}

// Tries the input Qt marks as default, then the one the server names, then the first in the list.
// The server is asked only when no input is marked, since that starts a process.
QAudioDevice SoundDevice::ChooseInput() {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty()) return {};
    for (const QAudioDevice& input : inputs) {
        if (input.isDefault()) return input;
    }
    const QString serverDefault = ServerDefaultSource();
    if (!serverDefault.isEmpty()) {
        for (const QAudioDevice& input : inputs) {
            if (QString::fromUtf8(input.id()) == serverDefault || input.description() == serverDefault) {
                return input;
            }
        }
    }
    return inputs.first();
}

// The new state is set only after every check has passed, so an exception leaves the device
// closed, even if it was open on another file before.
void SoundDevice::Open() {
    if (open_) Close();
    // Qt 6.4 lists nothing when the server came after the program.
    if (QMediaDevices::audioOutputs().isEmpty() && QMediaDevices::audioInputs().isEmpty() &&
        !PulseFallback::ServerAnswers()) {
        throw SoundDeviceError(NoDeviceText().toStdString());
    }
    QFile file(FileName);
    if (FileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        throw SoundDeviceError(QStringLiteral("The sound device can't open the file \"%1\": %2")
                                   .arg(FileName, file.errorString())
                                   .toStdString());
    }
    QByteArray header = file.read(kHeaderSize);
    const QAudioFormat format = FormatOf(header);
    if (!format.isValid()) {
        throw SoundDeviceError(
            QStringLiteral("The file \"%1\" is not a wave file that the sound device can play or record "
                           "(PCM, 8 or 16 bits, one or two channels).")
                .arg(FileName)
                .toStdString());
    }
    // The header may claim more than the file holds, so the smaller length counts, cut to whole
    // frames. In 16-bit stereo a frame is 4 bytes: a claim of 5000 with 1003 bytes present gives
    // 1003, then 1000.
    qint64 length = std::min<qint64>(Field32(header, 40), file.size() - kHeaderSize);
    length -= length % format.bytesPerFrame();
    // Unsigned 8-bit samples rest at 0x80 and signed 16-bit ones at 0; the wrong value would be a
    // full swing instead of silence.
    const char silence = format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    QString error;
    // At 44100 Hz, 8 bits and one channel the added silence is 22050 bytes.
    if (!playback_.Load(FileName, kHeaderSize, length, format.bytesForDuration(kTrailingSilenceMicroseconds), silence,
                        error)) {
        throw SoundDeviceError(
            QStringLiteral("The sound device can't open the file \"%1\": %2").arg(FileName, error).toStdString());
    }

    header_ = std::move(header);
    format_ = format;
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

// Failure shows in two ways. With no Qt output and no server run this throws; when a Qt stream
// fails and the server run does too, it returns with the mode Stopped and the reason in loss_.
void SoundDevice::Play() {
    RequireOpen();
    EndRun();
    const QAudioDevice output = ChooseOutput();
    if (output.isNull()) {
        if (!RunOnServer(false)) throw SoundDeviceError(NoDeviceText().toStdString());
        return;
    }

    playback_.open(QIODevice::ReadOnly);
    played_ = 0;
    loss_.clear();
    // Set before start, because a state report from inside it can reach Lost, which reads
    // runDevice_, and EndRun, whose position count depends on recordingRun_.
    recordingRun_ = false;
    runDevice_ = output;
    sink_ = new QAudioSink(output, format_, this);
    connect(sink_, &QAudioSink::stateChanged, this, &SoundDevice::SinkStateChanged);
    const QAudioSink* started = sink_;
    sink_->start(&playback_);
    // A sink whose server has gone fails inside start, and its state report
    // has ended the run (and let the sink go) by now. The server may be
    // there again all the same, out of Qt's reach.
    if (sink_ != started) {
        RunOnServer(false);
        return;
    }
    // A device that refuses to play reports that it is stopped.
    if (sink_->error() == QAudio::NoError) {
        mode_ = DeviceMode::Playing;
        Report();
    } else {
        // Lost queues a report, but the receiver reads the mode on delivery. If the server run
        // starts at once, it finds Playing rather than Stopped.
        Lost(sink_->error());
        RunOnServer(false);
    }
}

void SoundDevice::StartRecording() {
    RequireOpen();
    EndRun();
    const QAudioDevice input = ChooseInput();
    // An earlier recording is still untouched here, so it survives when neither Qt nor the server
    // offers an input.
    if (input.isNull()) {
        if (!RunOnServer(true))
            throw SoundDeviceError(QStringLiteral("No sound input device was found.").toStdString());
        return;
    }

    recorded_.clear();
    loss_.clear();
    recordingRun_ = true;
    runDevice_ = input;
    source_ = new QAudioSource(input, format_, this);
    connect(source_, &QAudioSource::stateChanged, this, &SoundDevice::SourceStateChanged);
    const QAudioSource* started = source_;
    QIODevice* stream = source_->start();
    // As with a sink: a source that failed inside start is gone already.
    if (source_ != started) {
        RunOnServer(true);
        return;
    }
    input_ = stream;
    if (input_ != nullptr && source_->error() == QAudio::NoError) {
        connect(input_.data(), &QIODevice::readyRead, this, &SoundDevice::ReadInput);
        mode_ = DeviceMode::Recording;
        Report();
    } else {
        // A source can return no stream without naming an error; OpenError then stands in, so that
        // the loss text gives a cause.
        Lost(source_->error() != QAudio::NoError ? source_->error() : QAudio::OpenError);
        RunOnServer(true);
    }
}

// Ends the run but keeps the file open and recorded_ filled, so that Save can follow.
void SoundDevice::Stop() {
    RequireOpen();
    EndRun();
    mode_ = DeviceMode::Stopped;
    Report();
}

void SoundDevice::Pause() {
    RequireOpen();
    if (mode_ == DeviceMode::Playing) {
        if (fallback_.Running()) {
            fallback_.Pause();
        } else {
            sink_->suspend();
        }
        pausedRun_ = mode_;
        mode_ = DeviceMode::Paused;
    } else if (mode_ == DeviceMode::Recording) {
        if (fallback_.Running()) {
            TakeServerRecording();
            fallback_.Pause();
        } else {
            // Sound that has already arrived is taken while the mode is still Recording; ReadInput
            // would discard it once the mode is Paused.
            ReadInput();
            source_->suspend();
        }
        pausedRun_ = mode_;
        mode_ = DeviceMode::Paused;
    }
    Report();
}

// Outside a pause this changes nothing and only reports. The pausedRun_ field tells which stream
// to wake and which mode to return to.
void SoundDevice::Resume() {
    RequireOpen();
    if (mode_ == DeviceMode::Paused) {
        if (fallback_.Running()) {
            fallback_.Resume();
        } else if (pausedRun_ == DeviceMode::Playing) {
            sink_->resume();
        } else {
            source_->resume();
        }
        mode_ = pausedRun_;
    }
    Report();
}

void SoundDevice::Save() {
    RequireOpen();
    // Sound still waiting in the stream is fetched first, so the length below covers it.
    if (source_ != nullptr) ReadInput();
    if (fallback_.Running()) TakeServerRecording();
    const qsizetype length = recorded_.size();
    QByteArray header = header_;
    // The RIFF size leaves out its own tag and length field, 8 bytes. For 1000 recorded bytes it
    // is 1036, and the data size at offset 40 is 1000.
    SetField32(header, 4, static_cast<std::uint32_t>(length + kHeaderSize - 8));
    SetField32(header, 40, static_cast<std::uint32_t>(length));

    QFile file(FileName);
    // The flush belongs to the test: writes are buffered, and a full disk may show only when they
    // are passed on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != header.size() ||
        file.write(recorded_) != length || !file.flush()) {
        throw SoundDeviceError(QStringLiteral("The sound device can't save the recording to \"%1\": %2")
                                   .arg(FileName, file.errorString())
                                   .toStdString());
    }
    file.close();
    Report();
}

// Drops the recording, so Save has to come before it. Closing a closed device does nothing and
// sends no report.
void SoundDevice::Close() {
    if (!open_) return;
    EndRun();
    open_ = false;
    mode_ = DeviceMode::NotReady;
    playback_.Unload();
    recorded_.clear();
    Report();
}

// Releases whichever stream is active and does nothing when there is none. It neither changes
// mode_ nor reports; that is left to the callers.
void SoundDevice::EndRun() {
    if (fallback_.Running()) {
        fallbackWatch_.stop();
        // The position is read before Stop, as SamplesDone asks the fallback only while it is
        // running. Recorded sound is taken after Stop, so the last of it is included.
        if (!recordingRun_) played_ = SamplesDone();
        fallback_.Stop();
        if (recordingRun_) TakeServerRecording();
    }
    if (sink_ != nullptr) {
        // Freezes the position: once sink_ is null, SamplesDone answers with played_.
        played_ = SamplesDone();
        // Disconnected before stop, so that the state change this causes is not taken for a new
        // event of the run.
        sink_->disconnect(this);
        sink_->stop();
        // May run inside the sink's own signal.
        sink_->deleteLater();
        sink_ = nullptr;
        playback_.close();
    }
    if (source_ != nullptr) {
        // Read before the source stops, since its stream may deliver nothing afterwards. The bytes
        // count only if mode_ is still Recording.
        ReadInput();
        source_->disconnect(this);
        if (input_ != nullptr) input_->disconnect(this);
        source_->stop();
        source_->deleteLater();
        source_ = nullptr;
        input_ = nullptr;
    }
}

void SoundDevice::SinkStateChanged() {
    if (sink_ == nullptr) return;
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        Lost(sink_->error());
    } else if (sink_->state() == QAudio::IdleState && playback_.atEnd()) {
        RunEnded();
    }
}

void SoundDevice::SourceStateChanged() {
    if (source_ == nullptr) return;
    // Going idle means nothing for a recording: on this path only an error ends it.
    if (source_->state() == QAudio::StoppedState && source_->error() != QAudio::NoError) Lost(source_->error());
}

void SoundDevice::Lost(QAudio::Error error) {
    const QString device = runDevice_.isNull() ? QStringLiteral("the sound device") : runDevice_.description();
    loss_ = device + QStringLiteral(": ") + ErrorText(error);
    // What was recorded up to now stays for Save.
    RunEnded();
}

bool SoundDevice::Metered() const {
    // With one byte per sample and one channel, byte offsets are sample counts, which RunSamples
    // and SamplesDone rely on. Other formats play and record but give no samples and a count of 0.
    return format_.sampleFormat() == QAudioFormat::UInt8 && format_.channelCount() == 1;
}

std::span<const std::uint8_t> SoundDevice::RunSamples() const {
    if (!open_ || !Metered()) return {};
    if (!recordingRun_) return playback_.FileSamples();
    // This view points into recorded_ itself, and appending can move those bytes, so it must not
    // be kept while a recording goes on.
    return {reinterpret_cast<const std::uint8_t*>(recorded_.constData()), static_cast<std::size_t>(recorded_.size())};
}

std::int64_t SoundDevice::SamplesDone() const {
    if (!open_ || !Metered()) return 0;
    if (recordingRun_) return recorded_.size();
    const auto fileLength = static_cast<qint64>(playback_.FileSamples().size());
    if (fallback_.Running()) return std::clamp<qint64>(fallback_.Played(), 0, fileLength);
    if (sink_ == nullptr) return played_;
    // What the sink has taken, less what it still holds.
    const qint64 held = sink_->bufferSize() - sink_->bytesFree();
    // With 30000 bytes taken, a buffer of 8192 and 2192 free, 6000 are still held and 24000 have
    // been played. The upper limit matters at the end, where the position runs on into the added
    // silence.
    return std::clamp<qint64>(playback_.pos() - std::max<qint64>(held, 0), 0, fileLength);
}

void SoundDevice::RunEnded() {
    // Must precede the mode change: EndRun reads the last input, which ReadInput keeps only while
    // the mode is Recording.
    EndRun();
    mode_ = DeviceMode::Stopped;
    Report();
}

void SoundDevice::ReadInput() {
    if (input_ == nullptr || !input_->isOpen()) return;
    const QByteArray data = input_->readAll();
    // Outside Recording the bytes are read and dropped, so sound left over from a pause does not
    // enter the recording.
    if (mode_ == DeviceMode::Recording) recorded_.append(data);
}

}  // namespace zoka

namespace zoka {

// Expects the previous run to have ended. Nothing is changed until the server has accepted the
// run, so on failure the text Lost left in loss_ still stands.
bool SoundDevice::RunOnServer(bool recording) {
    const PulseFormat format{format_.bytesPerSample() * 8, format_.channelCount(),
                             static_cast<std::uint32_t>(format_.sampleRate())};
    std::string error;
    if (recording) {
        if (!fallback_.Record(format, error)) return false;
        recorded_.clear();
    } else {
        const std::uint8_t silence = format_.sampleFormat() == QAudioFormat::UInt8 ? 0x80 : 0;
        const auto silenceLength = static_cast<std::size_t>(format_.bytesForDuration(kTrailingSilenceMicroseconds));
        if (!fallback_.Play(format, playback_.FileSamples(), silenceLength, silence, error)) return false;
    }
    runDevice_ = QAudioDevice();
    // Clears the loss of a Qt stream that failed just before; otherwise LossText would name an
    // error for a run that is working.
    loss_.clear();
    played_ = 0;
    recordingRun_ = recording;
    mode_ = recording ? DeviceMode::Recording : DeviceMode::Playing;
    fallbackWatch_.start();
    Report();
    return true;
}

// Unlike ReadInput this does not look at the mode, so it also keeps what EndRun fetches after the
// stop.
void SoundDevice::TakeServerRecording() {
    std::vector<std::uint8_t> data;
    fallback_.TakeRecorded(data);
    recorded_.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

void SoundDevice::WatchServerRun() {
    if (!fallback_.Running()) {
        fallbackWatch_.stop();
        return;
    }
    if (recordingRun_) TakeServerRecording();
    if (!fallback_.Ended()) return;
    // The error is read before RunEnded, which stops the fallback. An empty one means a normal end
    // and leaves loss_ alone.
    const std::string error = fallback_.Error();
    if (!error.empty()) loss_ = QStringLiteral("PulseAudio: ") + QString::fromStdString(error);
    RunEnded();
}

}  // namespace zoka

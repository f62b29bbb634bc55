// The deck's wave-audio device on Qt Multimedia: plays a wave file through
// the default sound output and records the sound input into memory, to be
// saved as a wave file. The format (8-bit unsigned mono at 44100 samples per
// second for the deck) is the one of the file the device was opened on.
// When Qt lists no device, or its stream fails at start, while the sound
// server answers (it came after the program, or came back after Qt gave it
// up), the run goes straight to PulseAudio instead.
#pragma once

#include <cstdint>
#include <span>

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include "deck/playback_source.h"
#include "deck/pulse_fallback.h"
#include "deck/wave_device.h"

class QAudioSink;
class QAudioSource;
class QIODevice;

namespace zoka {

class SoundDevice : public WaveDevice {
    Q_OBJECT

public:
    explicit SoundDevice(QObject* parent = nullptr);
    ~SoundDevice() override;

    void Open() override;
    void Play() override;
    void StartRecording() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Save() override;
    void Close() override;

    bool IsOpen() const override { return open_; }
    DeviceMode Mode() const override { return open_ ? mode_ : DeviceMode::NotReady; }
    QString LossText() const override { return loss_; }
    std::span<const std::uint8_t> RunSamples() const override;
    std::int64_t SamplesDone() const override;

    // Bytes of sound recorded since StartRecording. The sound server may
    // take a while to deliver the first ones.
    qsizetype RecordedBytes() const { return recorded_.size(); }
    // Bytes of the file the sound server has taken since Play.
    qint64 PlayedBytes() const { return playback_.isOpen() ? playback_.pos() : 0; }
    // True while the run under way goes straight to PulseAudio.
    bool RunsOnServer() const { return fallback_.Running(); }

    // The devices Play and StartRecording use: the sound server's default
    // ones when they can be found, else the first listed. Null when the
    // server lists none.
    static QAudioDevice ChooseOutput();
    static QAudioDevice ChooseInput();

private:
    void RequireOpen() const;
    // Ends a run in progress without a report.
    void EndRun();
    void SinkStateChanged();
    void SourceStateChanged();
    void ReadInput();
    // The run ended by itself (end of the file, or the server gave up).
    void RunEnded();
    // The server went away under the run, or refused it.
    void Lost(QAudio::Error error);
    bool Metered() const;
    // Starts the run straight on the sound server, with its report; false
    // when the server can't be reached, leaving the device as it was.
    bool RunOnServer(bool recording);
    // Takes what the server run recorded, and ends the run if it ended.
    void WatchServerRun();
    void TakeServerRecording();

    bool open_ = false;
    DeviceMode mode_ = DeviceMode::NotReady;
    DeviceMode pausedRun_ = DeviceMode::Stopped;
    QByteArray header_;  // the 44 bytes of the file opened
    QAudioFormat format_;
    PlaybackSource playback_;  // the file's samples, then silence
    qint64 played_ = 0;        // bytes played when the last run ended
    QAudioDevice runDevice_;   // the device of the run under way
    QString loss_;
    bool recordingRun_ = false;  // the last run started is a recording
    QAudioSink* sink_ = nullptr;
    QAudioSource* source_ = nullptr;
    // Qt deletes it when the source fails under it (the server going away).
    QPointer<QIODevice> input_;
    QByteArray recorded_;
    PulseFallback fallback_;
    QTimer fallbackWatch_;
};

}  // namespace zoka

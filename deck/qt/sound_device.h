// The deck's wave-audio device: plays a wave file through the sound
// server's output and records its input into memory, to be saved as a wave
// file. The format (8-bit unsigned mono at 44100 samples per second for
// the deck) is the one of the file the device was opened on. Each run
// talks to the server as it is at that moment, so a server that came after
// the program, or came back after it went away, is found by the next
// PLAY or RECORD.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QByteArray>
#include <QTimer>

#include "deck/qt/playback_source.h"
#include "deck/qt/pulse_stream.h"
#include "deck/qt/wave_device.h"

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
    // Bytes of the file the sound server has played since Play.
    qint64 PlayedBytes() const;
    std::vector<std::int64_t> TakeGaps() override;

    void UseDevices(const std::string& output, const std::string& input) override;
    std::string TakeNotice() override;

private:
    void RequireOpen() const;
    // Starts a run on the server, with its report.
    void StartRun(bool recording);
    // Ends a run in progress without a report.
    void EndRun();
    // Takes what the run recorded, and ends the run if it ended.
    void WatchRun();
    void TakeRecording();
    void TakeServerGaps();
    bool Metered() const;

    bool open_ = false;
    DeviceMode mode_ = DeviceMode::NotReady;
    DeviceMode pausedRun_ = DeviceMode::Stopped;
    QByteArray header_;  // the 44 bytes of the file opened
    PulseFormat format_;
    PlaybackSource playback_;  // the file's samples, then silence
    qint64 silenceLength_ = 0;
    qint64 played_ = 0;  // bytes played when the last run ended
    QString loss_;
    bool recordingRun_ = false;  // the last run started is a recording
    QByteArray recorded_;
    std::string output_;  // the server's name of the output runs use; empty: its default
    std::string input_;
    std::string notice_;
    std::vector<std::int64_t> gaps_;  // where the playback broke off, not yet taken
    PulseStream stream_;
    QTimer watch_;
};

}  // namespace zoka

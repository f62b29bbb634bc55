// A sound device for the transport tests: it keeps a list of the commands
// it got, changes its mode as a real device does, and reports through the
// event queue like the real one. The test decides when a playback reaches
// its end, what a recording holds, how much of it has come in so far, and
// whether Open fails.
#pragma once

#include <algorithm>

#include <QFile>
#include <QString>
#include <QStringList>

#include "deck/qt/wave_device.h"
#include "support/tape_builder.h"

namespace zoka::test {

class ScriptedDevice : public WaveDevice {
public:
    QStringList Commands;
    QString OpenedFile;  // FileName at the last Open
    QString OpenError;   // when set, Open fails with this text
    QString SaveError;   // when set, Save fails with this text
    Bytes Recording;     // the samples that Save writes
    // How many of them have come in so far: the run's samples, as the deck
    // reads them while the device is open.
    std::size_t Heard = 0;

    void Open() override {
        Commands << QStringLiteral("Open");
        if (!OpenError.isEmpty()) throw SoundDeviceError(OpenError.toStdString());
        open_ = true;
        mode_ = DeviceMode::Stopped;
        OpenedFile = FileName;
        Report();
    }
    void Play() override { Start(QStringLiteral("Play"), DeviceMode::Playing); }
    void StartRecording() override { Start(QStringLiteral("StartRecording"), DeviceMode::Recording); }
    void Stop() override {
        Command(QStringLiteral("Stop"));
        mode_ = DeviceMode::Stopped;
        Report();
    }
    void Pause() override {
        Command(QStringLiteral("Pause"));
        if (mode_ == DeviceMode::Playing || mode_ == DeviceMode::Recording) {
            paused_ = mode_;
            mode_ = DeviceMode::Paused;
        }
        Report();
    }
    void Resume() override {
        Command(QStringLiteral("Resume"));
        if (mode_ == DeviceMode::Paused) mode_ = paused_;
        Report();
    }
    void Save() override {
        Command(QStringLiteral("Save"));
        if (!SaveError.isEmpty()) throw SoundDeviceError(SaveError.toStdString());
        const Bytes file = WaveFile(Recording);
        QFile out(FileName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw SoundDeviceError("can't save");
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
        Report();
    }
    void Close() override {
        if (!open_) return;
        Commands << QStringLiteral("Close");
        open_ = false;
        mode_ = DeviceMode::NotReady;
        Report();
    }
    bool IsOpen() const override { return open_; }
    DeviceMode Mode() const override { return open_ ? mode_ : DeviceMode::NotReady; }
    std::span<const std::uint8_t> RunSamples() const override {
        if (!open_) return {};
        return std::span(Recording).first(std::min(Heard, Recording.size()));
    }
    std::int64_t SamplesDone() const override { return static_cast<std::int64_t>(RunSamples().size()); }

    // The playback reached the end of its file.
    void ReachEnd() {
        mode_ = DeviceMode::Stopped;
        Report();
    }

private:
    // Commands other than Open and Close need an open device, as on the
    // real one: a transport that sends them to a closed device is wrong.
    void Command(const QString& name) {
        Commands << name;
        if (!open_) throw SoundDeviceError((name + QStringLiteral(": the device is not open")).toStdString());
    }
    void Start(const QString& name, DeviceMode mode) {
        Command(name);
        mode_ = mode;
        Report();
    }

    bool open_ = false;
    DeviceMode mode_ = DeviceMode::NotReady;
    DeviceMode paused_ = DeviceMode::Stopped;
};

}  // namespace zoka::test

// The wave-audio device as the deck's transport drives it: a file name,
// commands that return when they are done, the current mode, and reports
// that reach OnNotify through the event queue after the command that caused
// them has returned. SoundDevice is the real one; the transport tests drive
// the deck with a scripted one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "deck/core/transport_device.h"

namespace zoka {

class WaveDevice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~WaveDevice() override;

    // The wave file that Open opens, that Play plays and that Save writes.
    QString FileName;
    // Reports reach OnNotify only while this is on.
    bool Notify = false;

    // Opens the device on FileName, closing it first if it is open; the
    // file's header gives the format of playing and of recording.
    virtual void Open() = 0;
    // Plays the file from its start; the run ends by itself at the end.
    virtual void Play() = 0;
    // Records from the sound input until Stop.
    virtual void StartRecording() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Writes what was recorded to FileName: 44-byte header, then the samples.
    virtual void Save() = 0;
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;
    // NotReady while closed.
    virtual DeviceMode Mode() const = 0;

    // Why the last run ended when the device was lost under it; empty when
    // it ended normally. The next Open clears it.
    virtual QString LossText() const { return {}; }
    // The run's 8-bit samples: those of the file being played, or those
    // recorded so far; empty for another format. Valid until the next
    // command.
    virtual std::span<const std::uint8_t> RunSamples() const { return {}; }
    // How many of them have been played or recorded.
    virtual std::int64_t SamplesDone() const { return 0; }
    // Where the playback broke off since the last call, because the sound
    // server ran out of sound to play: offsets into RunSamples().
    virtual std::vector<std::int64_t> TakeGaps() { return {}; }
    // The sound output and input that runs use, by the server's names;
    // empty for the server's default ones.
    virtual void UseDevices(const std::string& output, const std::string& input) {
        (void)output;
        (void)input;
    }
    // A line for the output box about the run just started (a chosen
    // device that is gone, for one), once; empty when there is none.
    virtual std::string TakeNotice() { return {}; }

Q_SIGNALS:
    void OnNotify();

protected:
    // Asks for a report: after every command and at the end of a run. The
    // report is delivered from the event queue, never from inside the
    // command. At most one waits at a time: the receiver reads the mode
    // when it gets the report, so a second one would only repeat it.
    void Report();

private:
    bool reportWaiting_ = false;
};

// A WaveDevice as the transport controller sees it.
class WaveDeviceTransport final : public TransportDevice {
public:
    // The device being driven; the owner replaces it.
    WaveDevice* Device = nullptr;

    void Open() override { Device->Open(); }
    void Play() override { Device->Play(); }
    void StartRecording() override { Device->StartRecording(); }
    void Stop() override { Device->Stop(); }
    void Pause() override { Device->Pause(); }
    void Resume() override { Device->Resume(); }
    void Save() override { Device->Save(); }
    void Close() override { Device->Close(); }
    bool IsOpen() const override { return Device->IsOpen(); }
    DeviceMode Mode() const override { return Device->Mode(); }
    std::string FileName() const override;
    std::string LossText() const override { return Device->LossText().toStdString(); }
};

}  // namespace zoka

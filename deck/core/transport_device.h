// The sound device as the transport controller drives it: commands that
// return when they are done, and the current mode, which the controller
// reads when the device reports. Reports reach the controller through its
// owner, after the command that caused them has returned.
#pragma once

#include <string>

#include "deck/core/platform_error.h"

namespace zoka {

enum class DeviceMode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

// A command the device could not carry out. The text is the device's own.
class SoundDeviceError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// No sound server answers at all; the text is the server library's words.
class NoSoundServerError : public SoundDeviceError {
public:
    using SoundDeviceError::SoundDeviceError;
};

class TransportDevice {
public:
    virtual ~TransportDevice() = default;

    // Opens the device on FileName(), closing it first if it is open; the
    // file's header gives the format of playing and of recording.
    virtual void Open() = 0;
    // Plays the file from its start; the run ends by itself at the end.
    virtual void Play() = 0;
    // Records from the sound input until Stop.
    virtual void StartRecording() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Writes what was recorded to FileName().
    virtual void Save() = 0;
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;
    // NotReady while closed.
    virtual DeviceMode Mode() const = 0;
    // Empty until the tape work has prepared an audio file.
    virtual std::string FileName() const = 0;
    // Why the last run ended when the device was lost under it (its sound
    // server went away or refused the run), in the device's own words;
    // empty when the run ended normally. The next Open clears it.
    virtual std::string LossText() const { return {}; }
};

}  // namespace zoka

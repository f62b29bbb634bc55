// The words of WinMM for what went wrong, as UTF-8 text, and the errors
// the device throws with them.
#pragma once

#include <windows.h>
// WinMM needs windows.h before it.
#include <mmsystem.h>

#include <string>

namespace zoka {

// The sound output's (or input's) text for `result`.
std::string WaveOutErrorText(MMRESULT result);
std::string WaveInErrorText(MMRESULT result);

// Throws NoSoundServerError when the system has no sound output (input) at
// all, SoundDeviceError otherwise: `what` ("The sound output refused the
// playback"), then the device's words for `result`.
[[noreturn]] void ThrowWaveOutError(const std::string& what, MMRESULT result);
[[noreturn]] void ThrowWaveInError(const std::string& what, MMRESULT result);

}  // namespace zoka

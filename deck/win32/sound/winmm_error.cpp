/*
 * Turns WinMM result codes into UTF-8 text and throws them as the deck's exceptions. Output and
 * input share one template, which takes the matching Windows text function as a parameter.
 */
#include "deck/win32/sound/winmm_error.h"

#include <filesystem>

#include "deck/core/transport_device.h"
#include "format/native_file.h"

namespace zoka {

namespace {

std::string Utf8FromWide(const wchar_t* text) { return Utf8FromPath(std::filesystem::path(std::wstring(text))); }

// What the call says, or its number when it has no text for it.
template <typename GetText>
std::string ErrorText(MMRESULT result, GetText getText) {
    wchar_t text[MAXERRORLENGTH] = {};
    // An empty text counts as none too; a code 9999 without words becomes "error 9999".
    if (getText(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == L'\0') {
        return "error " + std::to_string(result);
    }
    return Utf8FromWide(text);
}

}  // namespace

std::string WaveOutErrorText(MMRESULT result) { return ErrorText(result, ::waveOutGetErrorTextW); }

std::string WaveInErrorText(MMRESULT result) { return ErrorText(result, ::waveInGetErrorTextW); }

void ThrowWaveOutError(const std::string& what, MMRESULT result) {
    const std::string text = what + ": " + WaveOutErrorText(result);
    // The device count, not the result code, picks the exception type, so any failure on a system
    // without outputs reports a missing sound server.
    if (::waveOutGetNumDevs() == 0) throw NoSoundServerError(text);
    throw SoundDeviceError(text);
}

void ThrowWaveInError(const std::string& what, MMRESULT result) {
    const std::string text = what + ": " + WaveInErrorText(result);
    if (::waveInGetNumDevs() == 0) throw NoSoundServerError(text);
    throw SoundDeviceError(text);
}

}  // namespace zoka

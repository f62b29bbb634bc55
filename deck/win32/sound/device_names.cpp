/*
 * Lists WinMM's input or output devices as UTF-8 names, and looks a name up by exact match in a
 * list read afresh on each call, so no state is kept between calls.
 */
#include "deck/win32/sound/device_names.h"

#include <windows.h>

#include <mmsystem.h>

namespace zoka {

namespace {

// The first call only measures, terminator included: "Mic" gives 4, so the string is made 3 long.
// A length of 1 is an empty name and 0 a failed conversion; both give an empty string.
std::string Utf8Name(const wchar_t* name) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> SoundDeviceNames(bool input) {
    std::vector<std::string> names;
    const UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        if (input) {
            WAVEINCAPSW caps{};
            if (waveInGetDevCapsW(device, &caps, sizeof caps) == MMSYSERR_NOERROR) names.push_back(Utf8Name(caps.szPname));
        } else {
            WAVEOUTCAPSW caps{};
            if (waveOutGetDevCapsW(device, &caps, sizeof caps) == MMSYSERR_NOERROR) {
                names.push_back(Utf8Name(caps.szPname));
            }
        }
    }
    return names;
}

unsigned SoundDeviceNumber(bool input, const std::string& name) {
    if (name.empty()) return WAVE_MAPPER;
    const std::vector<std::string> names = SoundDeviceNames(input);
    for (std::size_t device = 0; device < names.size(); ++device) {
        // When two devices share a name, the first in the list wins.
        if (names[device] == name) return static_cast<unsigned>(device);
    }
    return WAVE_MAPPER;
}

}  // namespace zoka

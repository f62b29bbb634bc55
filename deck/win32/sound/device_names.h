// The sound outputs and inputs Windows lists, by the names it gives them.
#pragma once

#include <string>
#include <vector>

namespace zoka {

std::vector<std::string> SoundDeviceNames(bool input);
// WinMM's number of the device named `name`: WAVE_MAPPER (the system's
// default) when the name is empty or no device has it.
unsigned SoundDeviceNumber(bool input, const std::string& name);

}  // namespace zoka

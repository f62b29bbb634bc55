// The sound outputs and inputs Windows lists, by the names it gives them.
#pragma once

#include <string>
#include <vector>

namespace zoka {

std::vector<std::string> SoundDeviceNames(bool input);

}  // namespace zoka

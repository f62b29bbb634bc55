// The sound output and input the user chose, remembered in the settings by
// the sound server's names; empty for the server's default ones.
#pragma once

#include <string>

namespace zoka {

std::string StoredSoundDevice(bool input);
void StoreSoundDevice(bool input, const std::string& name);

}  // namespace zoka

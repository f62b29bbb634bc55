// An error of the platform layer (settings, pictures, the sound device).
// Such errors are not handled where they happen: during start-up they end
// the program with a message box, inside an event handler the message loop
// shows them in a message box and goes on.
#pragma once

#include <stdexcept>

namespace zoka {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zoka

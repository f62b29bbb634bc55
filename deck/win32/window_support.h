// What the deck's windows share on Windows: the font they write in, and
// the owner object each window's procedure hands its messages to.
#pragma once

#include <windows.h>

namespace zoka {

// The dialog font at `points` points for the screen, bold or not; the
// caller deletes it.
HFONT ShellFont(int points, bool bold);

// The object a window was created for (its CreateWindowExW parameter),
// kept with the window from WM_NCCREATE on; none before that.
template <class Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace zoka

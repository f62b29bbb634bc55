/*
 * Makes the font that the deck's windows share.
 */
#include "deck/win32/window_support.h"

namespace zoka {

HFONT ShellFont(int points, bool bold) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for character height without internal leading: 9 points at 96 dots
    // per inch gives -12.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       L"MS Shell Dlg");
}

}  // namespace zoka

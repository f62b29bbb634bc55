// The About box: the program's icon, logo, release and what it is, with an
// OK button. While it is up the deck is disabled.
#pragma once

#include <windows.h>

namespace zoka {

class AboutBox {
public:
    explicit AboutBox(HWND deck);
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    HWND Handle() const { return window_; }
    // Centred on the screen, the deck disabled until OK.
    void Show();
    bool Visible() const { return IsWindowVisible(window_) != FALSE; }
    // Enter and Escape are "OK" while the box is up, Tab moves between its
    // controls; true when the message was the box's.
    bool Translate(MSG& message);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    void Ok();

    HWND deck_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT bold_ = nullptr;
    HBITMAP logo_ = nullptr;
};

}  // namespace zoka

/*
 * Builds the About window once, hidden, and then only shows and hides it. The constructor measures
 * the texts before it settles the final size, since a wide text pushes the bevel, the button and
 * the right edge outwards. Show disables the deck and Ok enables it again, so the two must stay
 * paired. Keys reach Ok through Translate, which the message loop has to call before dispatching;
 * clicks and closing arrive through Procedure and Handle.
 */
#include "deck/win32/about_box.h"

#include <algorithm>
#include <string>

#include "deck/win32/wide_text.h"
#include "deck/win32/window_support.h"

namespace zoka {

namespace {

constexpr wchar_t kClassName[] = L"ZokaAbout";
constexpr int kAboutWidth = 279;
constexpr int kAboutHeight = 267;
constexpr int kAboutRightMargin = 22;  // the space right of the labels

struct Label {
    const wchar_t* Text;
    RECT At;  // left, top, width, height
    bool Bold;
};

// The window's outer size for an inside of `width` x `height`.
SIZE OuterSize(int width, int height, DWORD style) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_DLGMODALFRAME);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

AboutBox::AboutBox(HWND deck) : deck_(deck) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &AboutBox::Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush given as a system colour needs the added 1, so that colour 0 is not taken for
    // no brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.hIcon = LoadIconW(instance, L"OLDICON");
    type.lpszClassName = kClassName;
    RegisterClassExW(&type);
    font_ = ShellFont(8, false);
    bold_ = ShellFont(8, true);

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const SIZE outer = OuterSize(kAboutWidth, kAboutHeight, style);
    window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"About ZOKA", style, 0, 0, outer.cx, outer.cy, deck,
                              nullptr, instance, this);

    HWND icon = CreateWindowExW(0, L"STATIC", L"MAINICON", WS_CHILD | WS_VISIBLE | SS_ICON, 16, 24, 32, 32, window_,
                                nullptr, instance, nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(instance, L"MAINICON")), 0);
    // Loaded without LR_SHARED, so the box owns the bitmap and the destructor deletes it.
    logo_ = static_cast<HBITMAP>(LoadImageW(instance, L"LOGO", IMAGE_BITMAP, 0, 0, 0));
    HWND logo = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 80, 8, 159, 56, window_,
                                nullptr, instance, nullptr);
    SendMessageW(logo, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));

    const std::wstring release = L"ZOKA release " + Wide(ZOKA_VERSION);
    const Label labels[] = {
        {release.c_str(), {72, 80, 177, 17}, true},
        {L"Audio Casette File Manager, ", {80, 96, 177, 13}, false},
        {L"and Tape Emulator for the", {80, 112, 177, 13}, false},
        {L"ENTERPRISE 128k home computer", {80, 128, 177, 13}, false},
        {L"Tape File <-> Image File converter", {80, 152, 177, 13}, false},
        {L"for ENTERPRISE emulators", {80, 168, 177, 13}, false},
    };
    // A text that does not fit widens its label, and the box grows to the
    // right with the bevel and "OK", so that nothing is cut off.
    int width = kAboutWidth;
    HDC dc = GetDC(window_);
    for (const Label& label : labels) {
        // The width depends on the font, so each text is measured in the one its label will use.
        HGDIOBJ old = SelectObject(dc, label.Bold ? bold_ : font_);
        SIZE text{};
        GetTextExtentPoint32W(dc, label.Text, static_cast<int>(wcslen(label.Text)), &text);
        SelectObject(dc, old);
        // At.right holds a width here. At left 80, a 190-pixel text gives a label of 192, and 80 +
        // 192 + 22 = 294 makes the box 15 wider; the standard 177 gives exactly 279, no growth.
        const int labelWidth = std::max<int>(label.At.right, text.cx + 2);
        HWND control = CreateWindowExW(0, L"STATIC", label.Text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                       label.At.left, label.At.top, labelWidth, label.At.bottom, window_, nullptr,
                                       instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(label.Bold ? bold_ : font_), FALSE);
        width = std::max(width, static_cast<int>(label.At.left) + labelWidth + kAboutRightMargin);
    }
    ReleaseDC(window_, dc);
    // Never negative, as width starts at kAboutWidth and only rises.
    const int grown = width - kAboutWidth;
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 56, 8 + 209 - 2, 217 + grown, 2,
                    window_, nullptr, instance, nullptr);
    HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 200 + grown,
                              232, 73, 25, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance,
                              nullptr);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const SIZE grownOuter = OuterSize(width, kAboutHeight, style);
    SetWindowPos(window_, nullptr, 0, 0, grownOuter.cx, grownOuter.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

AboutBox::~AboutBox() {
    // The window goes first, because its controls still use the fonts and the bitmap.
    if (window_ != nullptr) DestroyWindow(window_);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(bold_), static_cast<HGDIOBJ>(logo_)}) {
        if (object != nullptr) DeleteObject(object);
    }
}

LRESULT CALLBACK AboutBox::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* box = WindowOwner<AboutBox>(window, message, l);
    // During CreateWindowExW messages already arrive while window_ is null; Handle would pass that
    // null on, so they take the default path with the real handle.
    if (box == nullptr || box->window_ == nullptr) return DefWindowProcW(window, message, w, l);
    return box->Handle(message, w, l);
}

LRESULT AboutBox::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            // OK, Enter and Escape.
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) Ok();
            return 0;
        case WM_CLOSE:
            // The title bar's close button, the window menu and Alt+F4 are "OK".
            Ok();
            // Returning without DefWindowProcW keeps the window from being destroyed, so Show can
            // bring it up again.
            return 0;
        default:
            return DefWindowProcW(window_, message, w, l);
    }
}

bool AboutBox::Translate(MSG& message) {
    if (!Visible()) return false;
    // Messages for the deck or other windows are left to the caller's loop.
    if (message.hwnd != window_ && IsChild(window_, message.hwnd) == FALSE) return false;
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    // Caught ahead of the dialog handling, whichever control has the focus. True tells the loop
    // not to dispatch the message again.
    if (keyDown && (message.wParam == VK_ESCAPE || message.wParam == VK_RETURN)) {
        Ok();
        return true;
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

void AboutBox::Show() {
    EnableWindow(deck_, FALSE);
    RECT box{};
    GetWindowRect(window_, &box);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    // Centres the outer size on the primary screen: a box 285 wide on a 1920 screen starts at 817,
    // the half pixel dropped.
    SetWindowPos(window_, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(GetDlgItem(window_, IDOK));
}

void AboutBox::Ok() {
    // The deck is enabled before the box hides; with its owner still disabled, Windows could
    // activate another program's window instead.
    EnableWindow(deck_, TRUE);
    ShowWindow(window_, SW_HIDE);
    SetForegroundWindow(deck_);
}

}  // namespace zoka

/*
 * Keeps a running log in a read-only edit control that fills a small tool window owned by the
 * deck. Lines are appended to the control's own text, which is the one store of the log: emptying
 * clears it and reading back splits it again. Closing the window just hides it, so the log
 * outlives that and the next reported line can bring it back. Sizes are pixels at the current
 * scale, while the width kept in the settings is always the one for 1x.
 */
#include "deck/win32/output_box.h"

#include <algorithm>
#include <cmath>

#include "deck/win32/wide_text.h"
#include "deck/win32/window_support.h"

namespace zoka {

namespace {

constexpr wchar_t kClassName[] = L"ZokaOutputBox";
// Low enough for a few lines, and for the title bar's buttons.
constexpr int kLowestBox = 60;
// The text's size with the deck at 1x.
constexpr int kPointSize = 8;

}  // namespace

OutputBox::OutputBox(HWND deck, DeckSettings& settings, int scale)
    : deck_(deck), settings_(settings), scale_(std::clamp(scale, kSmallestDeckScale, kLargestDeckScale)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &OutputBox::Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = kClassName;
    RegisterClassExW(&type);
    black_ = CreateSolidBrush(RGB(0, 0, 0));

    // Owned by the deck: above it, minimised and restored with it.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"Output box",
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0,
                              settings_.OutputBoxWidth() * scale_, kOutputBoxHeight * scale_, deck, nullptr, instance,
                              this);
    // Made with no size: the parent's first WM_SIZE went to DefWindowProcW, as window_ was still
    // null, so the constructor fits the text itself at the end.
    text_ = CreateWindowExW(0, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0,
                            0, window_, nullptr, instance, nullptr);
    // Zero lifts the edit control's default limit of about 32K characters, which a long log would
    // reach.
    SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);
    MakeFont();
    RECT inside{};
    GetClientRect(window_, &inside);
    MoveWindow(text_, 0, 0, inside.right, inside.bottom, FALSE);
}

OutputBox::~OutputBox() {
    // The window goes first, and its edit control with it, as they use the font and brush until
    // then.
    if (window_ != nullptr) DestroyWindow(window_);
    if (font_ != nullptr) DeleteObject(font_);
    if (black_ != nullptr) DeleteObject(black_);
}

void OutputBox::MakeFont() {
    // The old font is deleted only once the control has the new one.
    HFONT old = font_;
    font_ = ShellFont(kPointSize * scale_, false);
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old != nullptr) DeleteObject(old);
}

LRESULT CALLBACK OutputBox::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* box = WindowOwner<OutputBox>(window, message, l);
    // Messages sent while CreateWindowExW is still running arrive before window_ is set and get
    // the default handling.
    if (box == nullptr || box->window_ == nullptr) return DefWindowProcW(window, message, w, l);
    return box->Handle(message, w, l);
}

LRESULT OutputBox::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CLOSE:
            Hide();
            return 0;
        case WM_MOUSEACTIVATE:
            // Scrolling the box leaves the deck the active window.
            return MA_NOACTIVATE;
        // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC. The brush returned
        // stays the box's own.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(w);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(black_);
        }
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMinTrackSize.x = kNarrowestOutputBox;
            limits->ptMinTrackSize.y = kLowestBox;
            return 0;
        }
        case WM_SIZE: {
            const int width = LOWORD(l);
            const int height = HIWORD(l);
            if (text_ != nullptr) MoveWindow(text_, 0, 0, width, height, TRUE);
            return 0;
        }
        case WM_EXITSIZEMOVE:
            // The user's width, as it would be with the deck at 1x.
            if (!scaling_) {
                // A box 641 pixels wide at 2x is stored as 321 (320.5 rounded). A plain move ends
                // here too and stores the width again.
                settings_.SetOutputBoxWidth(
                    static_cast<int>(std::lround(static_cast<double>(OuterWidth()) / scale_)));
            }
            return 0;
        default:
            return DefWindowProcW(window_, message, w, l);
    }
}

void OutputBox::Place() {
    RECT deck{};
    GetWindowRect(deck_, &deck);
    SetWindowPos(window_, nullptr, deck.right, deck.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OutputBox::Show() { ShowWindow(window_, SW_SHOWNOACTIVATE); }

void OutputBox::Hide() { ShowWindow(window_, SW_HIDE); }

bool OutputBox::Visible() const { return IsWindowVisible(window_) != FALSE; }

int OutputBox::OuterWidth() const {
    RECT outer{};
    GetWindowRect(window_, &outer);
    return outer.right - outer.left;
}

// The line is logged even when the box stays hidden or the deck is minimised. A box already
// showing isn't placed again, so it stays where the user moved it.
void OutputBox::ReportLine(const std::string& text, bool hidden) {
    if (text.empty()) return;
    if (!hidden && !IsIconic(deck_)) {
        if (!Visible()) Place();
        Show();
    }
    std::wstring line = Wide(text);
    // The break goes before a line, not after it, so the log never ends in an empty line that
    // Lines would return.
    if (GetWindowTextLengthW(text_) > 0) line = L"\r\n" + line;
    const int end = GetWindowTextLengthW(text_);
    // An empty selection at the end makes the replacement an append.
    SendMessageW(text_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    SendMessageW(text_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageW(text_, EM_SCROLLCARET, 0, 0);
    // The caller may keep the program busy for a long time after this line.
    UpdateWindow(text_);
}

void OutputBox::EmptyLog() { SetWindowTextW(text_, L""); }

std::vector<std::string> OutputBox::Lines() const {
    const int length = GetWindowTextLengthW(text_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(text_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // "a\r\nb" gives "a", then start moves to 3 and the rest, "b", ends the loop. A reported text
    // with breaks of its own comes back as several lines.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(L"\r\n", start);
        lines.push_back(Utf8(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

void OutputBox::ApplyScale(int scale) {
    scale = std::clamp(scale, kSmallestDeckScale, kLargestDeckScale);
    if (scale == scale_) return;
    RECT outer{};
    GetWindowRect(window_, &outer);
    // Both lengths must be taken back to 1x before scale_ changes: 600 pixels at 2x become 300,
    // then 900 at 3x.
    const auto atOne = [this](long length) { return static_cast<int>(std::lround(static_cast<double>(length) / scale_)); };
    const int width = atOne(outer.right - outer.left);
    const int height = atOne(outer.bottom - outer.top);
    scale_ = scale;
    MakeFont();
    scaling_ = true;
    // This sends WM_SIZE before it returns, which fits the text to the new size.
    SetWindowPos(window_, nullptr, 0, 0, width * scale_, height * scale_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    scaling_ = false;
}

}  // namespace zoka

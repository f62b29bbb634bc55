/*
 * Runs the deck's window: it draws the deck, turns mouse, menu, shortcut, tooltip and file drop
 * messages into actions, and gives the transport controller a TransportWindow to act on. A key
 * press goes from MouseUp or Command to the controller, and the window's key, label and run
 * methods update the state that Paint and the tooltips read. Changes of speed or starting file
 * just set rebuildAudio_, for a later build to act on. During a run a timer drives LiveTick, which
 * passes new samples from the device to the live display and, when recording, to the reader.
 */
#include "deck/win32/deck_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <span>
#include <system_error>

#include "deck/core/deck_arguments.h"
#include "deck/core/deck_placement.h"
#include "deck/core/platform_error.h"
#include "deck/win32/file_dialogs.h"
#include "deck/win32/sound/device_names.h"
#include "deck/win32/wide_text.h"
#include "deck/win32/window_support.h"
#include "format/native_file.h"
#include "operations/tape_reading.h"
#include "operations/temp_folder.h"
#include "operations/temp_result.h"

namespace zoka {

namespace {

// About twenty readings a second.
constexpr UINT kTickMilliseconds = 50;

// Menu items and shortcuts share these numbers, and Command tests the ranges before the single
// items, so the ranges must not overlap. An offset is added to the base: kKeyCommands + 3 = 103 is
// PAUSE, and 401 to 431 are the tape's files 1 to 31. Outputs have 200 to 299 and inputs 300 to
// 399.
enum CommandId : int {
    kKeyCommands = 100,  // + TransportKey
    kExtract = 110,
    kBuild,
    kRecover,
    kHalf = 120,
    kNormal,
    kMax,
    kSize1 = 130,  // + scale - 1
    kHide = 140,
    kWelcome = 150,
    kContents,
    kWeb,
    kAbout,
    kMinimize = 160,
    kClose,
    kOutputDevices = 200,  // + the device's place in the menu
    kInputDevices = 300,
    kLastDevice = 399,
    kPlayFromFiles = 400,  // + the file's number (a tape holds at most 31 blocks)
    kLastPlayFrom = 431,
};

// This table and the two below are indexed by TransportKey, as are keysOn_, keyHints_ and
// pictures_.Keys; a change of order has to be made in all of them.
constexpr std::array<const wchar_t*, kTransportKeyCount> kKeyNames = {L"RECORD", L"PLAY", L"STOP", L"PAUSE", L"EJECT"};
// PAUSE takes U because PLAY has P. The capitals also serve as virtual-key codes in the shortcut
// table, where a letter's code is its capital.
constexpr std::array<char, kTransportKeyCount> kKeyLetters = {'R', 'P', 'S', 'U', 'E'};
// Left edges in the deck's own pixels, before scaling.
constexpr std::array<int, kTransportKeyCount> kKeyLeft = {10, 31, 52, 73, 94};
constexpr int kKeyTop = 199;
// The tape label, in the deck's own pixels.
constexpr RECT kLabel = {11, 107, 11 + 103, 107 + 17};
// The counter and the meter, whose tooltips say what the tape is doing.
constexpr RECT kCounterArea = {84, 9, 84 + 32, 9 + 15};
constexpr RECT kMeterArea = {11, 41, 11 + 108, 41 + 12};
// These start at 10 to stay clear of the key tooltips, whose ids are the key indexes 0 to 4.
enum TipId : UINT_PTR { kCounterTip = 10, kMeterTip, kLabelTip };

constexpr char kTitle[] = "ZOKA " ZOKA_VERSION;
// The help's first page, in the help folder beside the program.
constexpr wchar_t kHelpContents[] = L"help\\01-contents.html";

// Turns an area of the deck into window pixels. At scale 2 the label's {11, 107, 114, 124} becomes
// {22, 214, 228, 248}.
RECT Scaled(RECT rect, int scale) {
    return {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
}

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

// The order of the steps matters. The pictures come before the window because key areas are
// measured from them, the menus before the controller because ShowKey changes menu items, and the
// tooltips, menus and output box before ApplyScale, which adjusts them. A failure of the window
// class, the pictures or the window itself is thrown to the caller.
DeckWindow::DeckWindow(std::wstring programFolder) : programFolder_(std::move(programFolder)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // This set includes the tooltip class used for tips_ below.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // With this style the second of two quick presses comes as WM_LBUTTONDBLCLK, which Handle
    // therefore treats like a plain press.
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = &DeckWindow::Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.hIcon = LoadIconW(instance, L"MAINICON");
    type.lpszClassName = kDeckWindowClass;
    if (RegisterClassExW(&type) == 0) throw PlatformError("The deck's window class could not be registered");

    // The folder the program was started from; the skin is read from it.
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    StoreProgramPath(Utf8(current), ZOKA_HOME_PAGE);
    // A failed registration is just noted for a debugger: the deck works without the file type.
    if (const std::string error = RegisterTapeFileType(programFolder_ + L"\\zoka.exe"); !error.empty()) {
        OutputDebugStringW(Wide("zoka: the file type of tape files was not registered: " + error).c_str());
    }
    // Read while the current folder is still the starting one; LoadTapeFile later changes it to
    // the tape's folder.
    pictures_ = LoadDeckPictures();

    // No title bar shows it: the taskbar shows the application's title.
    window_ = CreateWindowExW(WS_EX_ACCEPTFILES | WS_EX_APPWINDOW, kDeckWindowClass, Wide(kTitle).c_str(),
                              WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, kDeckWidth, kDeckHeight, nullptr, nullptr,
                              instance, this);
    if (window_ == nullptr) throw PlatformError("The deck's window could not be created");
    DragAcceptFiles(window_, TRUE);

    tips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    // Registers the tools 0 to 4 and 10 to 12, skipping the unused ids between. They have no area
    // yet; PlaceTips gives them one when ApplyScale runs.
    for (UINT_PTR id = 0; id <= kLabelTip; ++id) {
        if (id >= kTransportKeyCount && id < kCounterTip) continue;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tooltip watches the deck's mouse messages by itself, so Handle needn't relay them.
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = id;
        // No text is stored: the tooltip asks with TTN_GETDISPINFOW when it is about to show, and
        // so gets the hint of that moment.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    CreateMenus();
    outputBox_ = std::make_unique<OutputBox>(window_, settings_, 1);
    aboutBox_ = std::make_unique<AboutBox>(window_);

    tempDir_ = PrivateTempFolder();
    // The callback posts to window_, so the device is made after the window.
    device_ = std::make_unique<WinmmDevice>([this] { DeviceWantsReport(); });
    device_->UseDevices(settings_.SoundDevice(false), settings_.SoundDevice(true));
    TransportWindow& self = *this;
    transport_ = std::make_unique<TransportController>(self, *device_);
    transport_->ShowInitialKeys();
    ShowOverlay();

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // This sets scale_, which the centring below multiplies by. In a work area from 0 to 1920, a
    // deck that is 240 wide after scaling gets its left edge at 840.
    ApplyScale(settings_.DeckScale(GetSystemMetrics(SM_CYSCREEN)));
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - kDeckWidth * scale_) / 2,
                 work.top + (work.bottom - work.top - kDeckHeight * scale_) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The controller goes first because it was given a reference to the device, and the boxes go
// before the window they were created with.
DeckWindow::~DeckWindow() {
    transport_.reset();
    device_.reset();
    aboutBox_.reset();
    recoveryPicture_.reset();
    outputBox_.reset();
    if (window_ != nullptr) {
        // The link from the window to this object is cut first, so that messages sent by
        // DestroyWindow don't reach a deck that has already lost its parts.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Destroying the popup destroys its submenus too, so their handles need no call of their own.
    if (popup_ != nullptr) DestroyMenu(popup_);
    if (shortcuts_ != nullptr) DestroyAcceleratorTable(shortcuts_);
    if (labelFont_ != nullptr) DeleteObject(labelFont_);
}

void DeckWindow::Show() {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
}

// True means that the message has been used up and must be neither translated nor dispatched, as
// ProcessMessages does it. The about box gets the first chance.
bool DeckWindow::Translate(MSG& message) {
    if (aboutBox_ && aboutBox_->Translate(message)) return true;
    // Shortcuts work while the deck is the active window, menu closed.
    if (GetActiveWindow() == window_ && TranslateAcceleratorW(window_, shortcuts_, &message) != 0) return true;
    return false;
}

LRESULT CALLBACK DeckWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* deck = WindowOwner<DeckWindow>(window, message, l);
    // window_ is set when CreateWindowExW returns. Messages sent during the creation get the
    // default handling, since the menus, boxes and controller don't exist yet.
    if (deck == nullptr || deck->window_ == nullptr) return DefWindowProcW(window, message, w, l);
    // An exception must not travel up through the system code that called this procedure, so it
    // has to end here.
    try {
        return deck->Handle(message, w, l);
    } catch (const std::exception& error) {
        // An error that escapes a handler is shown, and the program goes on.
        deck->ShowMessage(error.what(), kTitle);
        return 0;
    }
}

LRESULT DeckWindow::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT: Paint(); return 0;
        // Paint covers the whole window, so erasing it first would just add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: MouseDown(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))); return 0;
        case WM_MOUSEMOVE: MouseMove(); return 0;
        case WM_LBUTTONUP: MouseUp(); return 0;
        case WM_CAPTURECHANGED:
            // Another window has taken the mouse, so a held key comes back up without acting and a
            // drag stops. ReleaseCapture in this window's own methods brings this message as well.
            if (pressedKey_) {
                pressedKey_.reset();
                InvalidateRect(window_, nullptr, FALSE);
            }
            dragging_ = false;
            return 0;
        case WM_CONTEXTMENU: {
            // The halves are signed: on a screen to the left of the main one, 0xFF38 means -200
            // and not 65336.
            POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
            // The menu key and Shift+F10 send -1, -1 instead of a place; the menu then opens at
            // the deck's top left corner.
            if (at.x == -1 && at.y == -1) {
                RECT deck{};
                GetWindowRect(window_, &deck);
                at = {deck.left, deck.top};
            }
            ShowMenu(at);
            return 0;
        }
        case WM_INITMENUPOPUP: {
            const auto menu = reinterpret_cast<HMENU>(w);
            // The lists are made as a menu opens, so they show the tape and devices of that
            // moment. "Play from" is filled with its parent, because its own item there may have
            // to be greyed.
            if (menu == popup_) FillPlayFromMenu();
            if (menu == outputMenu_) FillSoundMenu(false);
            if (menu == inputMenu_) FillSoundMenu(true);
            return 0;
        }
        case WM_COMMAND: Command(LOWORD(w)); return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(l);
            if (header->hwndFrom == tips_ && header->code == TTN_GETDISPINFOW) {
                auto* tip = reinterpret_cast<NMTTDISPINFOW*>(l);
                const UINT_PTR id = header->idFrom;
                if (id < kTransportKeyCount) {
                    tipText_ = keyHints_[id];
                } else if (id == kCounterTip) {
                    // The overlay is asked in unscaled deck pixels, at a point just inside the
                    // area.
                    tipText_ = Wide(overlay_.ToolTipAt(kCounterArea.left + 1, kCounterArea.top + 1));
                } else if (id == kMeterTip) {
                    tipText_ = Wide(overlay_.ToolTipAt(kMeterArea.left + 1, kMeterArea.top + 1));
                } else if (id == kLabelTip) {
                    tipText_ = labelShown_ ? labelTip_ : L"Input TAPE file";
                }
                // The tooltip reads the text after this handler has returned, so it has to lie in
                // a member and not in a local string.
                tip->lpszText = tipText_.data();
                return 0;
            }
            break;
        }
        case WM_TIMER:
            if (w == kLiveTimer) LiveTick();
            if (w == kDialogWatchTimer) {
                // The timer is used for one shot; TakeWaitingWork sets it again if a dialog is
                // still open.
                KillTimer(window_, kDialogWatchTimer);
                TakeWaitingWork();
            }
            return 0;
        case kDeviceReportMessage: DeviceReported(); return 0;
        case kWaitingWorkMessage: TakeWaitingWork(); return 0;
        case WM_DROPFILES: {
            auto* drop = reinterpret_cast<HDROP>(w);
            std::optional<std::filesystem::path> file;
            // One file at a time, as from a file manager.
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
                // The length leaves out the closing null, but the copy writes it: a name of 12
                // characters needs room for 13 and is then cut back to 12.
                const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
                std::wstring name(length + 1, L'\0');
                DragQueryFileW(drop, 0, name.data(), length + 1);
                name.resize(length);
                file = std::filesystem::path(name);
            }
            DragFinish(drop);
            // The drop is answered first: the work may open a dialog.
            if (file) OpenFile(*file);
            return 0;
        }
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
            // Done whatever the message carries, so one without a file still raises the deck.
            BringToFront();
            if (data->dwData == kHandOverFile && data->cbData > 0 && data->cbData % sizeof(wchar_t) == 0) {
                // The sender's memory is valid only during this message, so the name is copied.
                // Its length comes from the byte count, 24 bytes giving 12 characters, and no
                // closing null is expected.
                const std::wstring name(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
                OpenFile(std::filesystem::path(name));
            }
            return TRUE;
        }
        case WM_SIZE:
            // The output box goes and comes back with the deck, as owned
            // windows do.
            if (w == SIZE_RESTORED && outputBox_ && outputBox_->Visible()) outputBox_->Place();
            return 0;
        case WM_CLOSE: Close(); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(window_, message, w, l);
}

// ---------------------------------------------------------------- painting

RECT DeckWindow::KeyRect(std::size_t key) const {
    // The area follows the look now shown, as the two pictures of a key may differ in size.
    // ShowKey therefore places the tooltips again after a change.
    const Picture& look = keysOn_[key] ? pictures_.Keys[key].Enabled : pictures_.Keys[key].Disabled;
    return {kKeyLeft[key], kKeyTop, kKeyLeft[key] + look.Width, kKeyTop + look.Height};
}

// Takes window pixels and tests in deck pixels. At scale 3 the columns 30 to 32 all divide to 10,
// the first column of RECORD. A key that is off is found too; the caller checks keysOn_.
std::optional<std::size_t> DeckWindow::KeyAt(int x, int y) const {
    const POINT at{x / scale_, y / scale_};
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        const RECT rect = KeyRect(key);
        if (PtInRect(&rect, at)) return key;
    }
    return std::nullopt;
}

// Builds the picture in layers, deck, overlay and keys, each over the one before, and copies it to
// the window in one go. The label is drawn afterwards at the window's scale, so its letters are
// not enlarged pixels.
void DeckWindow::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    // The deck at its own size, then drawn scale times as large, pixel for pixel.
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kDeckWidth * kDeckHeight), 0xFF000000u);
    // Pixels outside the deck are skipped, so a skin picture of the wrong size is cut off instead
    // of being written past the frame. Where a picture is smaller, what lies below stays visible.
    const auto draw = [&frame](const Picture& picture, int left, int top, bool onlyOpaque) {
        for (int y = 0; y < picture.Height; ++y) {
            const int row = top + y;
            if (row < 0 || row >= kDeckHeight) continue;
            for (int x = 0; x < picture.Width; ++x) {
                const int column = left + x;
                if (column < 0 || column >= kDeckWidth) continue;
                const std::uint32_t pixel = picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)];
                // An alpha of 0 leaves the deck showing through; a pixel with another alpha
                // replaces it whole, without blending.
                if (onlyOpaque && (pixel >> 24) == 0) continue;
                frame[static_cast<std::size_t>(row * kDeckWidth + column)] = pixel;
            }
        }
    };
    draw(pictures_.Deck, 0, 0, false);
    draw(Picture{DeckOverlay::kWidth, DeckOverlay::kHeight, overlay_.Pixels()}, 0, 0, true);
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        // A held key is drawn one pixel right and down. When no key is held, the empty pressedKey_
        // equals no index and nothing shifts.
        const int shift = pressedKey_ == key ? 1 : 0;
        draw(keysOn_[key] ? pictures_.Keys[key].Enabled : pictures_.Keys[key].Disabled, kKeyLeft[key] + shift,
             kKeyTop + shift, false);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kDeckWidth;
    // The negative height says that the first row of the frame is the top one.
    info.bmiHeader.biHeight = -kDeckHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Pixels are repeated when enlarged, not mixed with their neighbours, which keeps the edges
    // sharp.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, kDeckWidth * scale_, kDeckHeight * scale_, 0, 0, kDeckWidth, kDeckHeight, frame.data(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
    if (labelShown_) {
        RECT label = Scaled(kLabel, scale_);
        HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
        FillRect(dc, &label, green);
        DeleteObject(green);
        HGDIOBJ old = SelectObject(dc, labelFont_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, label_.c_str(), static_cast<int>(label_.size()), &label,
                  DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        // The font must be out of the device context before ApplyScale can delete it.
        SelectObject(dc, old);
    }
    EndPaint(window_, &paint);
}

// Brings everything that depends on the size into line: font, window, menu mark, output box and
// tooltip areas. The scale is clamped but not saved, so the constructor can use this without
// writing the setting.
void DeckWindow::ApplyScale(int scale) {
    scale_ = std::clamp(scale, kSmallestDeckScale, kLargestDeckScale);
    if (labelFont_ != nullptr) DeleteObject(labelFont_);
    labelFont_ = ShellFont(8 * scale_, true);
    SetWindowPos(window_, nullptr, 0, 0, kDeckWidth * scale_, kDeckHeight * scale_,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int size = kSmallestDeckScale; size <= kLargestDeckScale; ++size) {
        CheckMenuRadioItem(sizeMenu_, kSize1, kSize1 + kLargestDeckScale - 1, kSize1 + scale_ - 1, MF_BYCOMMAND);
    }
    if (outputBox_) {
        outputBox_->ApplyScale(scale_);
        if (outputBox_->Visible()) outputBox_->Place();
    }
    PlaceTips();
    InvalidateRect(window_, nullptr, FALSE);
}

void DeckWindow::ChooseScale(int scale) {
    ApplyScale(scale);
    // Saves the clamped scale_, not the number asked for.
    settings_.SetDeckScale(scale_);
    // A larger deck stays whole on the screen it is on.
    RECT deck{};
    GetWindowRect(window_, &deck);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    // Windows gives right and bottom edges, while KeepDeckOnScreen takes a size, hence the
    // subtractions. An area from 100 to 1920 is 1820 wide.
    const ScreenPoint at = KeepDeckOnScreen({deck.left, deck.top}, {deck.right - deck.left, deck.bottom - deck.top},
                                            {area.left, area.top, area.right - area.left, area.bottom - area.top});
    if (at.X != deck.left || at.Y != deck.top) {
        SetWindowPos(window_, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (outputBox_->Visible()) outputBox_->Place();
    }
}

// A tool is found by its window and id, which must be the pair registered in the constructor. To
// be called whenever the scale or the size of a key's look changes.
void DeckWindow::PlaceTips() {
    if (tips_ == nullptr) return;
    const auto place = [this](UINT_PTR id, RECT rect) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window_;
        tool.uId = id;
        tool.rect = Scaled(rect, scale_);
        SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    };
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) place(key, KeyRect(key));
    place(kCounterTip, kCounterArea);
    place(kMeterTip, kMeterArea);
    place(kLabelTip, kLabel);
}

// Just the overlay's part is marked for painting, so the regular ticks of a run leave the rest of
// the window as it is.
void DeckWindow::ShowOverlay() {
    const RECT area = Scaled({0, 0, DeckOverlay::kWidth, DeckOverlay::kHeight}, scale_);
    InvalidateRect(window_, &area, FALSE);
}

// ---------------------------------------------------------------- menu

void DeckWindow::CreateMenus() {
    popup_ = CreatePopupMenu();
    commandsMenu_ = CreatePopupMenu();
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        const std::wstring caption = std::wstring(kKeyNames[key]) + L"\tCtrl+" + static_cast<wchar_t>(kKeyLetters[key]);
        // The keys start greyed; ShowKey enables them as the controller turns them on.
        AppendMenuW(commandsMenu_, MF_STRING | MF_GRAYED, kKeyCommands + static_cast<int>(key), caption.c_str());
    }
    AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(commandsMenu_), L"Commands");
    playFromMenu_ = CreatePopupMenu();
    AppendMenuW(popup_, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(playFromMenu_), L"Play from");

    HMENU conversion = CreatePopupMenu();
    AppendMenuW(conversion, MF_STRING, kExtract, L"Extract a .TAP file");
    AppendMenuW(conversion, MF_STRING, kBuild, L"Build a .TAP file");
    AppendMenuW(conversion, MF_STRING, kRecover, L"Recover a recording...");
    AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(conversion), L"Conversion");

    settingsMenu_ = CreatePopupMenu();
    speedMenu_ = CreatePopupMenu();
    AppendMenuW(speedMenu_, MF_STRING, kHalf, L"Half\tCtrl+H");
    AppendMenuW(speedMenu_, MF_STRING, kNormal, L"Normal\tCtrl+N");
    AppendMenuW(speedMenu_, MF_STRING, kMax, L"Max\tCtrl+M");
    CheckMenuRadioItem(speedMenu_, kHalf, kMax, kNormal, MF_BYCOMMAND);
    AppendMenuW(settingsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(speedMenu_), L"Speed");
    sizeMenu_ = CreatePopupMenu();
    AppendMenuW(sizeMenu_, MF_STRING, kSize1, L"1x");
    AppendMenuW(sizeMenu_, MF_STRING, kSize1 + 1, L"2x");
    AppendMenuW(sizeMenu_, MF_STRING, kSize1 + 2, L"3x");
    AppendMenuW(settingsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sizeMenu_), L"Size");
    outputMenu_ = CreatePopupMenu();
    inputMenu_ = CreatePopupMenu();
    AppendMenuW(settingsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(outputMenu_), L"Sound output");
    AppendMenuW(settingsMenu_, MF_POPUP, reinterpret_cast<UINT_PTR>(inputMenu_), L"Sound input");
    AppendMenuW(settingsMenu_, MF_STRING, kHide, L"Hide output box");
    AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(settingsMenu_), L"Settings");

    helpMenu_ = CreatePopupMenu();
    AppendMenuW(helpMenu_, MF_STRING, kWelcome, L"Welcome\tF1");
    AppendMenuW(helpMenu_, MF_STRING, kContents, L"Contents");
    AppendMenuW(helpMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(helpMenu_, MF_STRING, kWeb, L"ZOKA Home Page");
    AppendMenuW(helpMenu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(helpMenu_, MF_STRING, kAbout, L"About...");
    AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(helpMenu_), L"Help");

    AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup_, MF_STRING, kMinimize, L"Minimize");
    AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup_, MF_STRING, kClose, L"Close\tCtrl+X");
    SetMenuDefaultItem(popup_, kClose, FALSE);

    std::vector<ACCEL> keys;
    for (std::size_t key = 0; key < kTransportKeyCount; ++key) {
        // A shortcut sends the same command number as its menu item, so Command needs no separate
        // path for the keyboard.
        keys.push_back({FVIRTKEY | FCONTROL, static_cast<WORD>(kKeyLetters[key]),
                        static_cast<WORD>(kKeyCommands + static_cast<int>(key))});
    }
    keys.push_back({FVIRTKEY | FCONTROL, 'H', kHalf});
    keys.push_back({FVIRTKEY | FCONTROL, 'N', kNormal});
    keys.push_back({FVIRTKEY | FCONTROL, 'M', kMax});
    keys.push_back({FVIRTKEY, VK_F1, kWelcome});
    keys.push_back({FVIRTKEY | FCONTROL, 'X', kClose});
    shortcuts_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

void DeckWindow::ShowMenu(POINT at) {
    // Without the foreground, the menu would not close when the user clicks elsewhere. The empty
    // message posted after it is the usual companion, which lets the next menu open properly.
    SetForegroundWindow(window_);
    TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
}

// The tape is read again at each opening, so the list follows the file on disk and the current
// speed. With no tape to play from, or one that can't be read, the list is empty and its item
// greyed.
void DeckWindow::FillPlayFromMenu() {
    while (GetMenuItemCount(playFromMenu_) > 0) DeleteMenu(playFromMenu_, 0, MF_BYPOSITION);
    std::optional<TapeContents> contents;
    if (transport_->CanPlayFrom()) contents = ReadTapeContents(PathFromUtf8(inputFile_));
    const std::vector<std::string> items = contents ? PlayFromItems(*contents, speed_) : std::vector<std::string>{};
    int file = 1;
    for (const std::string& item : items) {
        // File 31 gets 431, the last number of the range; a 32nd would fall outside it and is left
        // out.
        if (kPlayFromFiles + file > kLastPlayFrom) break;
        // A name's & would otherwise mark the next letter as the item's key.
        std::wstring caption = Wide(item);
        // The search goes on behind both signs, or it would find the added one for ever. In "A&B"
        // the sign at 1 is doubled and the search resumes at 3, at the B.
        for (std::size_t at = caption.find(L'&'); at != std::wstring::npos; at = caption.find(L'&', at + 2)) {
            caption.insert(at, 1, L'&');
        }
        AppendMenuW(playFromMenu_, MF_STRING, static_cast<UINT_PTR>(kPlayFromFiles + file), caption.c_str());
        ++file;
    }
    // "Play from" is the second item of the menu, after "Commands".
    EnableMenuItem(popup_, 1, MF_BYPOSITION | (items.empty() ? MF_GRAYED : MF_ENABLED));
}

// File 0 stands for the tape from its beginning, as BuildAudio asks for a start just above 0.
// Nothing is built here.
void DeckWindow::ChoosePlayStart(int file) {
    if (file == playStart_) return;
    playStart_ = file;
    rebuildAudio_ = true;
}

void DeckWindow::FillSoundMenu(bool input) {
    HMENU menu = input ? inputMenu_ : outputMenu_;
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::vector<std::string> names = SoundDeviceNames(input);
    const std::string chosen = settings_.SoundDevice(input);
    const int first = input ? kInputDevices : kOutputDevices;
    // One list serves both menus. It holds the names of the menu filled last, and Command looks up
    // the chosen place in it.
    soundNames_ = names;
    AppendMenuW(menu, MF_STRING | (chosen.empty() ? MF_CHECKED : 0), static_cast<UINT_PTR>(first), L"System default");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    bool found = chosen.empty();
    // Stops after 89 devices, so outputs end at 289 and can't run into the input numbers.
    for (std::size_t n = 0; n < names.size() && first + 1 + static_cast<int>(n) < first + 90; ++n) {
        const bool marked = names[n] == chosen;
        found = found || marked;
        AppendMenuW(menu, MF_STRING | (marked ? MF_CHECKED : 0), static_cast<UINT_PTR>(first + 1 + static_cast<int>(n)),
                    Wide(names[n]).c_str());
    }
    // Remembered, but not there now: runs use the default until it is back.
    if (!found) {
        soundNames_.push_back(chosen);
        // The size after the push is the new item's place: with three devices present the missing
        // one is fourth, gets 204 as an output, and Command finds it at index 3.
        AppendMenuW(menu, MF_STRING | MF_CHECKED, static_cast<UINT_PTR>(first + static_cast<int>(soundNames_.size())),
                    Wide(chosen + " (not found)").c_str());
    }
}

void DeckWindow::Command(int id) {
    // Shortcuts arrive here too, and the greyed items of a popup menu don't hold them back, so the
    // key's state is asked below.
    if (id >= kKeyCommands && id < kKeyCommands + static_cast<int>(kTransportKeyCount)) {
        const auto key = static_cast<TransportKey>(id - kKeyCommands);
        // Only the keys that are on let their presses through.
        if (transport_->IsOn(key)) transport_->Press(key);
        return;
    }
    if (id > kPlayFromFiles && id <= kLastPlayFrom) {
        transport_->PlayFrom(id - kPlayFromFiles);
        return;
    }
    if (id >= kOutputDevices && id <= kLastDevice) {
        const bool input = id >= kInputDevices;
        const int place = id - (input ? kInputDevices : kOutputDevices);
        // Place 0 is "System default" and is kept as an empty name. The names start at place 1, so
        // 201 means soundNames_[0]; a place beyond the list also gives the default.
        const std::string name =
            place == 0 || place > static_cast<int>(soundNames_.size()) ? std::string() : soundNames_[place - 1];
        settings_.SetSoundDevice(input, name);
        device_->UseDevices(settings_.SoundDevice(false), settings_.SoundDevice(true));
        return;
    }
    switch (id) {
        case kExtract: ExtractTape(); break;
        case kBuild: BuildTape(); break;
        case kRecover: {
            // Several takes of one tape may be chosen together.
            ++dialogs_;
            const std::vector<std::string> takes = ChooseFilesToOpen(DialogOwner(), {2, true});
            --dialogs_;
            if (takes.empty()) break;
            std::vector<std::filesystem::path> paths;
            for (const std::string& take : takes) paths.push_back(PathFromUtf8(take));
            RecoverRecordings(paths);
            break;
        }
        case kHalf: SetSpeed(TapeSpeed::Half); break;
        case kNormal: SetSpeed(TapeSpeed::Normal); break;
        case kMax: SetSpeed(TapeSpeed::Max); break;
        case kSize1:
        case kSize1 + 1:
        case kSize1 + 2: ChooseScale(id - kSize1 + 1); break;
        case kHide: ToggleOutputBox(); break;
        case kWelcome:
        case kContents: OpenHelp(); break;
        case kWeb: OpenHomePage(); break;
        case kAbout:
            if (!outputHidden_) aboutBox_->Show();
            break;
        case kMinimize: ShowWindow(window_, SW_MINIMIZE); break;
        case kClose: Close(); break;
        default: break;
    }
}

// Audio already built is left alone. BuildAudio compares speed_ with the speed it began with, so a
// change made during a build keeps rebuildAudio_ set.
void DeckWindow::SetSpeed(TapeSpeed speed) {
    if (speed == speed_) return;
    speed_ = speed;
    rebuildAudio_ = true;
    const int item = speed == TapeSpeed::Half ? kHalf : speed == TapeSpeed::Max ? kMax : kNormal;
    CheckMenuRadioItem(speedMenu_, kHalf, kMax, item, MF_BYCOMMAND);
}

// outputHidden_ is the user's choice and differs from the box's visibility, which HideOutputBox
// can change without touching the menu's mark. The about box can't be opened while the choice is
// set.
void DeckWindow::ToggleOutputBox() {
    outputHidden_ = !outputHidden_;
    CheckMenuItem(settingsMenu_, kHide, MF_BYCOMMAND | (outputHidden_ ? MF_CHECKED : MF_UNCHECKED));
    if (outputHidden_) {
        outputBox_->Hide();
    } else {
        outputBox_->Place();
        outputBox_->Show();
    }
    EnableMenuItem(helpMenu_, kAbout, MF_BYCOMMAND | (outputHidden_ ? MF_GRAYED : MF_ENABLED));
}

void DeckWindow::OpenHelp() {
    const std::filesystem::path page = std::filesystem::path(programFolder_) / kHelpContents;
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
        ShowMessage("The help file \"" + Utf8(page.wstring()) + "\" is missing.", kTitle);
        return;
    }
    ShellExecuteW(window_, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void DeckWindow::OpenHomePage() {
    const std::string address = HomePageAddress(ZOKA_HOME_PAGE);
    // Only a web address is opened: anything else in the setting could name
    // a program to run.
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) {
        ShowMessage("The home page \"" + address + "\" is not a web address.", kTitle);
        return;
    }
    ShellExecuteW(window_, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ExitProcess doesn't return and no destructor of this thread's objects runs, so the temporary
// file has to be removed before it.
void DeckWindow::Close() {
    RemoveTempWaveFile();
    ExitProcess(0);
}

void DeckWindow::RemoveTempWaveFile() {
    if (tempWaveFile_.empty()) return;
    // The device lets go of the file first.
    if (device_) device_->Close();
    std::error_code ignored;
    // BuildAudio sets the name before the file exists, so there may be nothing to remove; neither
    // that nor a file still in use stops the program from closing.
    std::filesystem::remove(PathFromUtf8(tempWaveFile_), ignored);
}

void DeckWindow::BringToFront() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    // Raised last, so that the about box ends up in front of the deck.
    if (aboutBox_->Visible()) SetForegroundWindow(aboutBox_->Handle());
}

// ---------------------------------------------------------------- mouse

void DeckWindow::MouseDown(int x, int y) {
    // A key that is off counts as part of the case: pressing it starts a drag.
    if (const std::optional<std::size_t> key = KeyAt(x, y); key && keysOn_[*key]) {
        pressedKey_ = key;
        // The release then comes to this window even when the pointer has left it.
        SetCapture(window_);
        InvalidateRect(window_, nullptr, FALSE);
        return;
    }
    grab_ = {x, y};
    dragging_ = true;
    SetCapture(window_);
}

void DeckWindow::MouseMove() {
    if (!dragging_) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The window has no frame, so the grabbed point is measured from its corner. Grabbed at 40, 20
    // with the cursor now at 540, 320, the deck should be at 500, 300.
    const ScreenPoint wanted{cursor.x - grab_.x, cursor.y - grab_.y};
    RECT deck{};
    GetWindowRect(window_, &deck);
    const int width = deck.right - deck.left;
    const int height = deck.bottom - deck.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The screen is chosen by the middle of the wanted place, so the deck snaps to the next
    // screen's edges once its middle has crossed over.
    GetMonitorInfoW(MonitorFromPoint({wanted.X + width / 2, wanted.Y + height / 2}, MONITOR_DEFAULTTONEAREST),
                    &monitor);
    // Dragging uses the whole screen, taskbar included, whereas ChooseScale keeps to the work
    // area.
    const RECT& screen = monitor.rcMonitor;
    const bool boxShown = outputBox_->Visible();
    const ScreenPoint landed = SnapDeckPosition(
        wanted, {width, height}, {screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top},
        boxShown ? outputBox_->OuterWidth() : 0);
    SetWindowPos(window_, nullptr, landed.X, landed.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (boxShown) outputBox_->Place();
}

void DeckWindow::MouseUp() {
    if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
        return;
    }
    if (!pressedKey_) return;
    // Copied and cleared before ReleaseCapture, whose WM_CAPTURECHANGED would clear the held key
    // before it could be pressed.
    const std::size_t key = *pressedKey_;
    pressedKey_.reset();
    ReleaseCapture();
    // Drawn back in its place before an action that may run long.
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    if (keysOn_[key]) transport_->Press(static_cast<TransportKey>(key));
}

// ---------------------------------------------------------------- transport

void DeckWindow::DeviceWantsReport() {
    // From any thread; at most one report waits, as the controller reads
    // the device's mode when it gets it.
    if (!reportWaiting_.exchange(true)) PostMessageW(window_, kDeviceReportMessage, 0, 0);
}

void DeckWindow::DeviceReported() {
    // Cleared before the controller looks at the device: a change that comes during the call then
    // posts a new message instead of being lost.
    reportWaiting_ = false;
    transport_->DeviceReported();
}

std::optional<std::string> DeckWindow::ChooseTapeFile() {
    ++dialogs_;
    const std::vector<std::string> files = ChooseFilesToOpen(DialogOwner(), {1, false});
    --dialogs_;
    if (files.empty()) return std::nullopt;
    return files.front();
}

// Just notes the tape and its label. The file isn't read here; rebuildAudio_ marks the audio of
// the tape before as out of date.
void DeckWindow::LoadTape(const std::string& path) {
    inputFile_ = path;
    label_ = Upper(PathFromUtf8(path).filename().wstring());
    labelTip_ = label_;
    labelShown_ = true;
    rebuildAudio_ = true;
    InvalidateRect(window_, nullptr, FALSE);
}

// Clears the display alone: inputFile_ stays, so the tape is still known.
void DeckWindow::HideTapeLabel() {
    labelShown_ = false;
    label_.clear();
    InvalidateRect(window_, nullptr, FALSE);
}

void DeckWindow::HideOutputBox() { outputBox_->Hide(); }

void DeckWindow::EmptyLog() { outputBox_->EmptyLog(); }

void DeckWindow::ReportLine(const std::string& text) { outputBox_->ReportLine(text, outputHidden_); }

void DeckWindow::ShowKey(TransportKey key, bool on) {
    const auto index = static_cast<std::size_t>(key);
    keysOn_[index] = on;
    if (!on && pressedKey_ == index) {
        // A key turned off while held gets no release.
        pressedKey_.reset();
        if (GetCapture() == window_) ReleaseCapture();
    }
    EnableMenuItem(commandsMenu_, kKeyCommands + static_cast<int>(index), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    PlaceTips();
    InvalidateRect(window_, nullptr, FALSE);
}

void DeckWindow::ShowKeyHint(TransportKey key, const std::string& hint) {
    keyHints_[static_cast<std::size_t>(key)] = Wide(hint);
}

void DeckWindow::ShowDeviceError(const std::string& message) { ShowMessage(message, kTitle); }

// ---------------------------------------------------------------- live display

void DeckWindow::RunStarted(RunState run) {
    // The count belongs to one run's samples. Left over from a longer run, it would make LiveTick
    // pass over the start of this one.
    metered_ = 0;
    reader_.reset();
    // playedFrom_ is there when the audio was built from a chosen file, and its map comes from the
    // tape's contents. Otherwise the map is worked out from the samples themselves.
    if (run == RunState::Playing && playedFrom_) {
        live_.StartPlayback(playedFrom_->Map, playedFrom_->Start);
    } else if (run == RunState::Playing) {
        live_.StartPlayback(TapeMap::OfSignal(device_->RunSamples(), kGapSamples));
    } else {
        live_.StartRecording();
        // A new recording is read from its start; the label waits for its
        // first block.
        reader_ = std::make_unique<LiveReader>();
        labelled_ = {};
        HideTapeLabel();
    }
    SetTimer(window_, kLiveTimer, kTickMilliseconds, nullptr);
    // Shows the first state at once instead of after the timer's first 50 milliseconds.
    LiveTick();
}

void DeckWindow::RunPaused() {
    // Takes in the samples up to the pause before the display is held.
    LiveTick();
    KillTimer(window_, kLiveTimer);
    live_.Hold();
    overlay_.Show(live_.Current());
    ShowOverlay();
}

// metered_ and the reader are kept, so reading goes on at the sample where the pause came.
void DeckWindow::RunResumed() {
    live_.Resume();
    SetTimer(window_, kLiveTimer, kTickMilliseconds, nullptr);
    overlay_.Show(live_.Current());
    ShowOverlay();
}

void DeckWindow::RunEnded() {
    KillTimer(window_, kLiveTimer);
    for (const std::int64_t gap : device_->TakeGaps()) ReportLine(live_.Gap(gap));
    if (reader_) {
        // The last samples are read, and their lines shown, before the
        // lines that end the run.
        LiveTick();
        // Finish can bring out further lines and blocks, so they are fetched once more before the
        // reader goes.
        reader_->Finish();
        ShowReadBlocks();
        reader_.reset();
    }
    live_.Stop();
    overlay_.Show(live_.Current());
    ShowOverlay();
}

// Unlike RunEnded this drops the reader without finishing it, so whatever it has not yet reported
// is discarded.
void DeckWindow::TapeEjected() {
    KillTimer(window_, kLiveTimer);
    reader_.reset();
    live_.Eject();
    metered_ = 0;
    overlay_.Show(live_.Current());
    ShowOverlay();
}

void DeckWindow::LiveTick() {
    const std::span<const std::uint8_t> samples = device_->RunSamples();
    const auto done = std::clamp<std::int64_t>(device_->SamplesDone(), 0, static_cast<std::int64_t>(samples.size()));
    // Each sample once, however the device's count moves.
    const std::int64_t from = std::min(metered_, done);
    // If the count falls from 1000 to 800, both ends are 800 and nothing is fresh, while metered_
    // stays at 1000. At 1200 the samples 1000 to 1199 follow, so none is read twice.
    const auto fresh = samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(done - from));
    metered_ = std::max(metered_, done);
    // The position is passed even when there are no fresh samples, so the display is still told
    // where the run stands.
    for (const std::string& line : live_.Advance(fresh, done)) ReportLine(line);
    for (const std::int64_t gap : device_->TakeGaps()) ReportLine(live_.Gap(gap));
    if (reader_) {
        if (!fresh.empty()) reader_->Feed(fresh);
        ShowReadBlocks();
    }
    overlay_.Show(live_.Current());
    ShowOverlay();
}

void DeckWindow::ShowReadBlocks() {
    for (const std::string& line : reader_->TakeLines()) ReportLine(line);
    const LiveReader::Tally tally = reader_->Blocks();
    // LiveTick comes here about twenty times a second; the label is changed and repainted only
    // when the tally has changed, and not before the first block.
    if (tally.Blocks == 0 || tally == labelled_) return;
    labelled_ = tally;
    label_ = Wide(tally.FileName);
    labelTip_ = Wide(std::to_string(tally.Good) + " of " + std::to_string(tally.Blocks) + " blocks good so far");
    labelShown_ = true;
    InvalidateRect(window_, nullptr, FALSE);
}

}  // namespace zoka

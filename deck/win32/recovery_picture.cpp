/*
 * Turns a timeline layout into pixels, and those into a window's content or a saved file.
 * PaintTimeline is the one routine that draws shapes: the window calls it at a scale that fits its
 * client area, and DrawTimeline calls it at scale 1 on a memory bitmap to get RGB bytes for a PNG.
 * SaveTimeline writes PNG or SVG bytes to a temporary file before they go onto the target. The
 * window keeps a copy of the layout and the temporary folder from ShowPicture, so that later
 * repaints and saves need nothing from the caller.
 */
#include "deck/win32/recovery_picture.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>
#include <optional>

#include "deck/win32/file_dialogs.h"
#include "deck/win32/png_image.h"
#include "deck/win32/wide_text.h"
#include "deck/win32/window_support.h"
#include "format/native_file.h"
#include "format/plain_file.h"
#include "operations/temp_result.h"
#include "operations/timeline_svg.h"

namespace zoka {

namespace {

constexpr wchar_t kWindowClass[] = L"ZokaRecoveryPicture";
constexpr int kSaveId = 1;
constexpr int kCloseId = 2;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 26;
constexpr int kMargin = 8;

COLORREF ColourRef(const Rgb& rgb) { return RGB(rgb.R, rgb.G, rgb.B); }

// GDI objects selected into a DC for one shape, and given back after it.
class Selected {
public:
    // `owned` says whether the destructor also deletes the object; stock objects and objects that
    // outlive the selection pass false.
    Selected(HDC dc, HGDIOBJ object, bool owned) : dc_(dc), object_(object), owned_(owned) {
        old_ = SelectObject(dc, object);
    }
    ~Selected() {
        // The old object goes back first, as GDI must not be asked to delete an object still
        // selected into a DC.
        SelectObject(dc_, old_);
        if (owned_) DeleteObject(object_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
    bool owned_;
};

// Sets `owned` to true for a pen created here and to false for the stock null pen, which stands
// for a stroke that gives no colour.
HGDIOBJ PenFor(const TimelineShape& shape, double scale, bool& owned) {
    const std::optional<Rgb> colour = ParseColour(shape.Stroke);
    owned = colour.has_value();
    if (!colour) return GetStockObject(NULL_PEN);
    // Dashes are drawn one pixel wide, as GDI draws them.
    const int width = shape.Dashed ? 1 : std::max(1, static_cast<int>(std::lround(shape.StrokeWidth * scale)));
    return CreatePen(shape.Dashed ? PS_DASH : PS_SOLID, width, ColourRef(*colour));
}

// Reports ownership as PenFor does. Without a fill colour the null brush leaves what lies inside
// the shape as it was.
HGDIOBJ BrushFor(const TimelineShape& shape, bool& owned) {
    const std::optional<Rgb> colour = ParseColour(shape.Fill);
    owned = colour.has_value();
    if (!colour) return GetStockObject(NULL_BRUSH);
    return CreateSolidBrush(ColourRef(*colour));
}

}  // namespace

void PaintTimeline(HDC dc, const TimelineLayout& layout, double scale) {
    // A rectangle's far edge is rounded from X + Width, not from Width alone, so neighbours meet.
    // At scale 0.5 a shape from 3 to 6 runs from 2 to 3, and the next one at 6 starts at 3 too; a
    // width of 1.5 rounded by itself would reach 4.
    auto at = [&](double value) { return static_cast<int>(std::lround(value * scale)); };
    const RECT all{0, 0, at(layout.Width), at(layout.Height)};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Keeps the gaps in dashed lines and the ground behind letters from being filled with the
    // background colour, so the shapes below show through.
    SetBkMode(dc, TRANSPARENT);
    // One font for each size of text, made as it is first needed.
    std::map<int, HFONT> fonts;
    // Shapes are painted in list order, so a later one covers an earlier one where they overlap.
    for (const TimelineShape& shape : layout.Shapes) {
        switch (shape.What) {
            case TimelineShape::Kind::Rect:
            case TimelineShape::Kind::Polygon: {
                bool penOwned = false, brushOwned = false;
                const Selected pen(dc, PenFor(shape, scale, penOwned), penOwned);
                const Selected brush(dc, BrushFor(shape, brushOwned), brushOwned);
                if (shape.What == TimelineShape::Kind::Rect) {
                    const int left = at(shape.X);
                    const int top = at(shape.Y);
                    // At least a pixel, as thin as the SVG may be; an
                    // outline covers the right and bottom edges too.
                    const int outline = penOwned ? 1 : 0;
                    const int right = std::max(left + 1, at(shape.X + shape.Width)) + outline;
                    const int bottom = std::max(top + 1, at(shape.Y + shape.Height)) + outline;
                    Rectangle(dc, left, top, right, bottom);
                } else {
                    std::vector<POINT> points;
                    for (const auto& [x, y] : shape.Points) points.push_back({at(x), at(y)});
                    Polygon(dc, points.data(), static_cast<int>(points.size()));
                }
                break;
            }
            case TimelineShape::Kind::Line: {
                bool owned = false;
                const Selected pen(dc, PenFor(shape, scale, owned), owned);
                MoveToEx(dc, at(shape.X), at(shape.Y), nullptr);
                LineTo(dc, at(shape.X2), at(shape.Y2));
                break;
            }
            case TimelineShape::Kind::Text: {
                const int size = std::max(1, at(shape.FontSize));
                // A new size enters the map as null and is filled below. Sizes are compared after
                // rounding, so 12 and 12.3 at scale 1 share one font.
                HFONT& font = fonts[size];
                if (font == nullptr) {
                    // The character height is the font size, as in SVG.
                    font =
                        CreateFontW(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
                }
                // The map keeps the font for further texts, so this selection only puts the old
                // one back.
                const Selected selected(dc, font, false);
                const UINT align = shape.TextAnchor == TimelineShape::Anchor::Middle ? TA_CENTER
                                   : shape.TextAnchor == TimelineShape::Anchor::End  ? TA_RIGHT
                                                                                     : TA_LEFT;
                // The Y of a text is its baseline, as in SVG. TA_NOUPDATECP makes TextOutW use the
                // position given to it and not the current position that MoveToEx and LineTo move.
                SetTextAlign(dc, align | TA_BASELINE | TA_NOUPDATECP);
                SetTextColor(dc, ColourRef(ParseColour(shape.Fill).value_or(Rgb{})));
                const std::wstring text = Wide(shape.Text);
                TextOutW(dc, at(shape.X), at(shape.Y), text.c_str(), static_cast<int>(text.size()));
                break;
            }
            case TimelineShape::Kind::GroupStart:
            case TimelineShape::Kind::GroupEnd: break;
        }
    }
    // By now each text's selection has ended, so no font here is still in the DC.
    for (const auto& [size, font] : fonts) DeleteObject(font);
}

// A failure to make the DC or the bitmap gives a picture with an empty Rgb, which is what
// SaveTimeline tests for.
TimelinePicture DrawTimeline(const TimelineLayout& layout) {
    TimelinePicture picture;
    picture.Width = static_cast<int>(std::ceil(layout.Width));
    picture.Height = static_cast<int>(std::ceil(layout.Height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.Width;
    info.bmiHeader.biHeight = -picture.Height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    // With four bytes a pixel a row needs no padding to the 4-byte boundary GDI asks for, so the
    // copy below can run through all the pixels with one index. At 24 bits, rows 3 pixels wide
    // would take 9 bytes and be padded to 12.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Either call may have failed alone, so each handle is given back only if it was made.
    if (dc == nullptr || bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
        return {};
    }
    {
        // The inner block ends this selection before the bitmap and its DC are deleted.
        const Selected selected(dc, bitmap, false);
        PaintTimeline(dc, layout, 1.0);
        // GDI may batch its drawing calls; they must be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        const auto* pixels = static_cast<const std::uint8_t*>(bits);
        const std::size_t count = static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
        picture.Rgb.resize(3 * count);
        // Blue, green, red and a byte unused.
        for (std::size_t i = 0; i < count; ++i) {
            picture.Rgb[3 * i] = pixels[4 * i + 2];
            picture.Rgb[3 * i + 1] = pixels[4 * i + 1];
            picture.Rgb[3 * i + 2] = pixels[4 * i];
        }
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

bool SaveTimeline(const TimelineLayout& layout, const std::filesystem::path& tempFolder,
                  const std::filesystem::path& target, std::string& problem) {
    std::wstring extension = target.extension().wstring();
    // Lower case makes "Tape.PNG" a PNG as well; another extension, or none, gives SVG.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](wchar_t c) { return towlower(c); });
    const bool png = extension == L".png";
    const std::filesystem::path temp = TempFilePath(tempFolder, png ? "~zokamp.png" : "~zokamp.svg");
    // Nothing has been written at this point or at the next early return, so there is no temporary
    // file to remove.
    if (temp.empty()) {
        problem = "no private temporary folder";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (png) {
        const TimelinePicture picture = DrawTimeline(layout);
        if (picture.Rgb.empty()) {
            problem = "the picture could not be drawn";
            return false;
        }
        bytes = PngImage(static_cast<std::uint32_t>(picture.Width), static_cast<std::uint32_t>(picture.Height),
                         picture.Rgb);
    } else {
        const std::string svg = TimelineSvg(layout);
        bytes.assign(svg.begin(), svg.end());
    }
    PlainFile file = PlainFile::Create(temp);
    file.Write(bytes);
    // The result of Close decides whether the file counts as written.
    bool written = file.Close();
    if (!written) problem = file.Problem();
    std::string reason;
    // SaveOnto runs only after a good close, so an incomplete temporary file is not put onto the
    // target. If it is skipped, `reason` stays empty and the problem from the file is kept.
    written = written && SaveOnto(temp, target, &reason);
    if (!written && !reason.empty()) problem = reason;
    // The temporary file is removed after success and failure alike.
    DeleteFileQuietly(temp);
    return written;
}

RecoveryPictureWindow::RecoveryPictureWindow(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(instance, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
    }
    font_ = ShellFont(9, false);
    // The window starts hidden. `this` travels as the creation parameter, from which WindowOwner
    // can find the object in Procedure. The size is provisional: ShowPicture sets another before
    // it first shows the window.
    window_ = CreateWindowExW(0, kWindowClass, L"ZOKA", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, 640, 480, owner, nullptr, instance, this);
    // A window that could not be made leaves `window_` null, and ShowPicture then does nothing.
    if (window_ == nullptr) return;
    auto button = [&](const wchar_t* text, int id) {
        HWND made = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                    kButtonWidth, kButtonHeight, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return made;
    };
    saveButton_ = button(L"Save as...", kSaveId);
    closeButton_ = button(L"Close", kCloseId);
}

RecoveryPictureWindow::~RecoveryPictureWindow() {
    // The deck's window takes this one with it when it goes first.
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    // The buttons use this font, so it is deleted after the window that holds them.
    if (font_ != nullptr) DeleteObject(font_);
}

void RecoveryPictureWindow::ShowPicture(TimelineLayout layout, const std::string& title,
                                        std::filesystem::path tempFolder) {
    if (window_ == nullptr) return;
    layout_ = std::move(layout);
    tempFolder_ = std::move(tempFolder);
    SetWindowTextW(window_, Wide("ZOKA - " + title).c_str());
    // The picture at its own size, the buttons under it, within the work area.
    RECT frame{0, 0, static_cast<LONG>(std::ceil(layout_.Width)) + 2 * kMargin,
               static_cast<LONG>(std::ceil(layout_.Height)) + 3 * kMargin + kButtonHeight};
    // A layout of 600 by 300 asks for a client area of 616 by 350: a margin of 8 on both sides,
    // and 8 above the picture, between it and the buttons, and below them. This call adds the
    // borders and the title bar.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    // A window already on screen keeps the place and size the user gave it, and the new picture is
    // scaled into it. One that was closed is only hidden, so it is placed and sized afresh.
    if (!IsWindowVisible(window_)) {
        SetWindowPos(window_, nullptr, work.left, work.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    PlaceButtons();
    InvalidateRect(window_, nullptr, TRUE);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

// Sets both buttons from the bottom right corner. In a client area of 616 by 350 they stand at 316
// from the top, Close from 512 to 608 and Save from 408 to 504, a margin apart.
void RecoveryPictureWindow::PlaceButtons() {
    RECT client{};
    GetClientRect(window_, &client);
    const int top = client.bottom - kMargin - kButtonHeight;
    SetWindowPos(closeButton_, nullptr, client.right - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(saveButton_, nullptr, client.right - 2 * (kMargin + kButtonWidth), top, kButtonWidth, kButtonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK RecoveryPictureWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* picture = WindowOwner<RecoveryPictureWindow>(window, message, l);
    // `window_` is set only when CreateWindowExW returns, so the messages sent during creation get
    // the default handling and Handle never runs with a null `window_`.
    if (picture == nullptr || picture->window_ == nullptr) return DefWindowProcW(window, message, w, l);
    if (message == WM_NCDESTROY) {
        // This is the last message a window gets. Forgetting the handle here keeps the destructor
        // from destroying a window that went with its owner.
        picture->window_ = nullptr;
        return DefWindowProcW(window, message, w, l);
    }
    return picture->Handle(message, w, l);
}

LRESULT RecoveryPictureWindow::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT: Paint(); return 0;
        case WM_SIZE:
            PlaceButtons();
            // The scale depends on the client area, so a new size makes the whole picture stale,
            // not just the uncovered strip.
            InvalidateRect(window_, nullptr, TRUE);
            return 0;
        case WM_COMMAND:
            if (LOWORD(w) == kSaveId) SaveAs();
            if (LOWORD(w) == kCloseId) ShowWindow(window_, SW_HIDE);
            return 0;
        case WM_CLOSE:
            // Kept for the next recovery.
            ShowWindow(window_, SW_HIDE);
            return 0;
        default: return DefWindowProcW(window_, message, w, l);
    }
}

// BeginPaint and EndPaint run even with nothing to draw, since they mark the area as painted;
// without them WM_PAINT would keep coming.
void RecoveryPictureWindow::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client{};
    GetClientRect(window_, &client);
    const double roomWidth = client.right - 2 * kMargin;
    const double roomHeight = client.bottom - 3 * kMargin - kButtonHeight;
    // Before the first ShowPicture the layout may be empty, and in a very small window the room
    // falls to zero or below; both would give a useless scale.
    if (layout_.Width > 0 && layout_.Height > 0 && roomWidth > 0 && roomHeight > 0) {
        // The whole picture, its shape kept.
        const double scale = std::min(roomWidth / layout_.Width, roomHeight / layout_.Height);
        // PaintTimeline draws from (0, 0), so the origin is moved in by the margin. RestoreDC
        // undoes that along with the text and background modes set while painting.
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, kMargin, kMargin, nullptr);
        PaintTimeline(dc, layout_, scale);
        RestoreDC(dc, saved);
    }
    EndPaint(window_, &paint);
}

// Saves the layout itself, so the size of the window has no effect on the file. No chosen name
// ends it without a message, and the ending of the name picks the format.
void RecoveryPictureWindow::SaveAs() {
    const std::optional<std::string> name = ChoosePictureToSave(window_, "recovery.svg");
    if (!name) return;
    std::string problem;
    if (!SaveTimeline(layout_, tempFolder_, PathFromUtf8(*name), problem)) {
        MessageBoxW(window_, Wide("Can't save the picture: " + *name + ": " + problem).c_str(), L"Save the picture",
                    MB_OK | MB_ICONWARNING);
    }
}

}  // namespace zoka

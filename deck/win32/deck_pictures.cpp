/*
 * Loads the deck's pictures into plain 32-bit pixel arrays, choosing for the deck and for a key
 * between a skin file and a bitmap resource of the program. Both sources give an HBITMAP, which
 * PixelsOf copies out before the handle is deleted, so the pictures handed back hold no GDI
 * objects. The skin paths are relative: the current folder at the moment of the call decides which
 * skin is found. A picture that can't be loaded ends the whole load with a PlatformError.
 */
#include "deck/win32/deck_pictures.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "deck/core/platform_error.h"
#include "deck/win32/wide_text.h"

namespace zoka {

namespace {

// The position in this list is the index into DeckPictures::Keys, and the text is both the stem of
// the skin file and the resource name, so the order and the spelling matter.
constexpr const wchar_t* kKeyNames[] = {L"RECORD", L"PLAY", L"STOP", L"PAUSE", L"EJECT"};

std::wstring SkinFile(const std::wstring& name) { return L"Skin\\" + name; }

bool CanOpenForReading(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return file.is_open();
}

std::string AbsoluteName(const std::wstring& path) {
    // The overload with an error code doesn't throw, so a failure here can't replace the message
    // being built; the path is then named as it was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    return Utf8(error ? path : absolute.wstring());
}

// The caller keeps the bitmap and deletes it. Empty Pixels, with Width and Height still set, mean
// that not every row could be copied.
Picture PixelsOf(HBITMAP bitmap) {
    BITMAP shape{};
    GetObjectW(bitmap, sizeof shape, &shape);
    Picture picture;
    picture.Width = shape.bmWidth;
    picture.Height = shape.bmHeight;
    picture.Pixels.resize(static_cast<std::size_t>(shape.bmWidth) * static_cast<std::size_t>(shape.bmHeight));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shape.bmWidth;
    info.bmiHeader.biHeight = -shape.bmHeight;  // from the top
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel there is no padding at the end of a row, so the rows can go straight
    // into the vector.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(shape.bmHeight), picture.Pixels.data(), &info,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != shape.bmHeight) picture.Pixels.clear();
    // Bitmaps have no alpha: every pixel is opaque.
    for (std::uint32_t& pixel : picture.Pixels) pixel |= 0xFF000000u;
    return picture;
}

Picture LoadBitmapFile(const std::wstring& path) {
    if (!CanOpenForReading(path)) throw PlatformError("Cannot open file \"" + AbsoluteName(path) + "\".");
    auto* bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr) throw PlatformError("\"" + AbsoluteName(path) + "\" is not a readable bitmap");
    Picture picture = PixelsOf(bitmap);
    DeleteObject(bitmap);
    if (picture.Pixels.empty()) throw PlatformError("\"" + AbsoluteName(path) + "\" is not a readable bitmap");
    return picture;
}

KeyLooks LoadKeyLooks(const std::wstring& name) {
    const std::wstring own = SkinFile(name + L".BMP");
    if (CanOpenForReading(own)) {
        // The key's own disabled look, else the one every key of the skin
        // shares, which must then be there.
        const std::wstring ownDisabled = SkinFile(name + L"_DISABLED.BMP");
        Picture disabled = LoadBitmapFile(CanOpenForReading(ownDisabled) ? ownDisabled : SkinFile(L"DISABLED.BMP"));
        return {std::move(disabled), LoadBitmapFile(own)};
    }
    // A skin with STOP_DISABLED.BMP but no STOP.BMP also ends here: the key's own enabled picture
    // decides the source of both looks.
    return {BuiltInPicture((name + L"_DISABLED").c_str()), BuiltInPicture(name.c_str())};
}

}  // namespace

Picture BuiltInPicture(const wchar_t* name) {
    auto* bitmap =
        static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr) throw PlatformError("The built-in picture " + Utf8(name) + " is missing");
    Picture picture = PixelsOf(bitmap);
    DeleteObject(bitmap);
    return picture;
}

DeckPictures LoadDeckPictures() {
    DeckPictures pictures;
    const std::wstring deck = SkinFile(L"DECK.BMP");
    pictures.Deck = CanOpenForReading(deck) ? LoadBitmapFile(deck) : BuiltInPicture(L"DECK");
    for (std::size_t key = 0; key < pictures.Keys.size(); ++key) pictures.Keys[key] = LoadKeyLooks(kKeyNames[key]);
    return pictures;
}

}  // namespace zoka

// The deck's pictures as pixels: bitmaps from the "Skin" folder of the
// current folder when the user supplies them, the built-in ones otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zoka {

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;  // 0xAARRGGBB, row by row from the top
};

struct KeyLooks {
    Picture Disabled;
    Picture Enabled;
};

struct DeckPictures {
    Picture Deck;
    // RECORD, PLAY, STOP, PAUSE, EJECT.
    std::array<KeyLooks, 5> Keys;
};

// Skin\DECK.BMP when it can be opened, else the built-in deck; a key's
// looks from Skin\<NAME>.BMP and Skin\<NAME>_DISABLED.BMP (else
// Skin\DISABLED.BMP) when its own picture is there, else built in. A skin
// file that is there but can't be read raises PlatformError naming it.
DeckPictures LoadDeckPictures();

// A built-in bitmap by its resource name ("LOGO").
Picture BuiltInPicture(const wchar_t* name);

}  // namespace zoka

// The top of the deck come to life: the counter's digits, the lights of the
// level meter and the two reels, as pixels to lay over the deck's picture,
// from what LiveTape says. Each front end only copies them to its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "deck/core/tape_meter.h"

namespace zoka {

class DeckOverlay {
public:
    // The part of the deck it covers, in the picture's pixels, from its top
    // left corner.
    static constexpr int kWidth = 125;
    static constexpr int kHeight = 100;

    // Shows `view`; turning reels move on a step each time.
    void Show(const LiveTape::View& view);
    const LiveTape::View& Shown() const { return view_; }
    // kWidth x kHeight pixels, row by row, as 0xAARRGGBB: alpha 0 where the
    // deck's picture shows through, 255 elsewhere.
    std::vector<std::uint32_t> Pixels() const;
    // The tooltip at (`x`, `y`), in the picture's pixels: where the tape is
    // over the counter, which signal the meter shows over its lights and
    // label; empty elsewhere.
    std::string ToolTipAt(int x, int y) const;

private:
    LiveTape::View view_;
    int reelStep_ = 0;
};

}  // namespace zoka

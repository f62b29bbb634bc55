// Where a dragged deck lands: the 20-pixel snapping rule at every edge, and
// a grown deck kept whole on its screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck/core/deck_placement.h"

namespace zoka {
namespace {

struct SnapCase {
    std::string Name;
    ScreenRect Screen;
    int BoxWidth;
    ScreenPoint Wanted;
    ScreenPoint Landed;
};

TEST(DeckPlacement, SnapsWithinTwentyPixelsOfAnEdge) {
    const ScreenRect svga{0, 0, 800, 600};
    // A screen right of the primary one: its own edges count.
    const ScreenRect second{800, 0, 1280, 1024};
    const std::vector<SnapCase> cases = {
        {"left 19 snaps", svga, 0, {19, 300}, {0, 300}},
        {"left 20 stays", svga, 0, {20, 300}, {20, 300}},
        {"left beyond the screen", svga, 0, {-60, 300}, {0, 300}},
        {"top 19 snaps", svga, 0, {300, 19}, {300, 0}},
        {"top 20 stays", svga, 0, {300, 20}, {300, 20}},
        {"right 655 stays", svga, 0, {655, 300}, {655, 300}},
        {"right 656 snaps", svga, 0, {656, 300}, {675, 300}},
        {"right with box, 505 stays", svga, 150, {505, 300}, {505, 300}},
        {"right with box, 506 snaps", svga, 150, {506, 300}, {525, 300}},
        {"right with box, far out", svga, 150, {900, 300}, {525, 300}},
        {"bottom 347 stays", svga, 0, {300, 347}, {300, 347}},
        {"bottom 348 snaps", svga, 0, {300, 348}, {300, 367}},
        {"bottom ignores the box", svga, 150, {300, 348}, {300, 367}},
        {"bottom right corner", svga, 150, {700, 500}, {525, 367}},
        {"top left corner", svga, 150, {5, 5}, {0, 0}},
        {"middle", svga, 150, {300, 200}, {300, 200}},
        {"second screen, left edge", second, 0, {810, 400}, {800, 400}},
        {"second screen, left 20 stays", second, 0, {820, 400}, {820, 400}},
        {"second screen, bottom right", second, 142, {1900, 1000}, {800 + 1280 - 125 - 142, 1024 - 233}},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SnapDeckPosition(c.Wanted, {125, 233}, c.Screen, c.BoxWidth), c.Landed);
    }
}

struct GrownCase {
    std::string Name;
    ScreenRect Screen;
    ScreenPoint At;
    ScreenPoint Landed;
};

// Size 3x on a 1000-pixel screen: the deck (375 x 699) grows up and left
// only as far as it must.
TEST(DeckPlacement, AGrownDeckStaysOnItsScreen) {
    const ScreenRect screen{0, 0, 1600, 1000};
    const std::vector<GrownCase> cases = {
        {"room enough stays", screen, {100, 100}, {100, 100}},
        {"low on the screen grows up", screen, {100, 600}, {100, 301}},
        {"right edge grows left", screen, {1500, 100}, {1225, 100}},
        {"bottom right corner", screen, {1500, 900}, {1225, 301}},
        {"screen smaller than the deck", {0, 0, 300, 600}, {50, 50}, {0, 0}},
        {"second screen", {1600, 200, 1280, 800}, {2600, 700}, {2505, 301}},
    };
    for (const GrownCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(KeepDeckOnScreen(c.At, {375, 699}, c.Screen), c.Landed);
    }
}

}  // namespace
}  // namespace zoka

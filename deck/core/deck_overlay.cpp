/*
 * Turns the last view of the tape into a transparent picture and tooltips. Show stores the view
 * and moves the reels; Pixels then paints the counter box, its digits, the meter lights and the
 * reels afresh on a Canvas, and ToolTipAt answers from the same stored view. Nothing is kept
 * between paintings except the view and the reel step, so Pixels gives the same picture until Show
 * is called again.
 */
#include "deck/core/deck_overlay.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zoka {

namespace {

// The deck picture's palette and places (resources/artwork.py draws them).
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kNearBlack = 0xFF1A1B1F;
constexpr std::uint32_t kMid = 0xFF6E727A;
constexpr std::uint32_t kSilver = 0xFFCED0D2;
constexpr std::uint32_t kRed = 0xFFD42E28;
constexpr std::uint32_t kGreen = 0xFF40BE54;
constexpr std::uint32_t kAmber = 0xFFF6B234;

struct Area {
    int Left, Top, Width, Height;
    // Left and Top are inside, the far edges are not: the counter takes x from 84 to 115.
    bool Contains(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }
};

constexpr Area kCounter{84, 9, 32, 15};
// Three digits, 6 pixels apart and 5 wide, cover x 91 to 107 and so stand about centred in the
// counter box.
constexpr int kDigitsLeft = 91;
constexpr int kDigitsTop = 13;
constexpr int kLightsLeft = 11;
constexpr int kLightsPitch = 9;
constexpr int kLightsTop = 41;
// The lights with the LEVEL beneath them: one channel.
constexpr Area kMeter{kLightsLeft, kLightsTop, 12 * kLightsPitch, 12};
constexpr int kReelY = 81;
constexpr std::array<int, 2> kReelX = {37, 87};

// 5 x 7 digits, a row a string, "#" for ink.
constexpr std::array<std::array<const char*, 7>, 10> kDigits = {{
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
}};

// The meter's lights, the power light first: green, amber, then red.
std::uint32_t LightColour(int light) {
    // Numbers count from the power light as 0: 1 to 6 are green, 7 to 9 amber, 10 and up red.
    if (light < 7) return kGreen;
    if (light < 10) return kAmber;
    return kRed;
}

class Canvas {
public:
    // Starts with every pixel 0, which is alpha 0, so whatever is not painted lets the deck's
    // picture through.
    Canvas() : pixels_(static_cast<std::size_t>(DeckOverlay::kWidth * DeckOverlay::kHeight), 0) {}
    void Set(int x, int y, std::uint32_t colour) {
        // Points outside the picture are dropped; an x past the right edge would otherwise land on
        // the next row.
        if (x < 0 || y < 0 || x >= DeckOverlay::kWidth || y >= DeckOverlay::kHeight) return;
        pixels_[static_cast<std::size_t>(y * DeckOverlay::kWidth + x)] = colour;
    }
    // Moves the pixels out, so the canvas can't be painted on afterwards.
    std::vector<std::uint32_t> Take() { return std::move(pixels_); }

private:
    std::vector<std::uint32_t> pixels_;
};

void PaintDigits(Canvas& canvas, const std::string& text) {
    int left = kDigitsLeft;
    for (const char c : text) {
        // Other characters are skipped and take no room.
        if (c < '0' || c > '9') continue;
        const auto& glyph = kDigits[static_cast<std::size_t>(c - '0')];
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (glyph[static_cast<std::size_t>(row)][column] == '#') {
                    canvas.Set(left + column, kDigitsTop + row, kAmber);
                }
            }
        }
        left += 6;
    }
}

// A hub with three notches at `step` twelfths of a turn.
void PaintReel(Canvas& canvas, int centreX, int step) {
    for (int y = kReelY - 6; y <= kReelY + 6; ++y) {
        for (int x = centreX - 6; x <= centreX + 6; ++x) {
            // Rings by distance from the hub's centre: a dark axle, a silver ring, a grey rim.
            // Corners of the square beyond 5.4 stay transparent.
            const double distance = std::hypot(x - centreX, y - kReelY);
            if (distance <= 2.5) {
                canvas.Set(x, y, kNearBlack);
            } else if (distance <= 4.5) {
                canvas.Set(x, y, kSilver);
            } else if (distance <= 5.4) {
                canvas.Set(x, y, kMid);
            }
        }
    }
    for (int notch = 0; notch < 3; ++notch) {
        // The notches are 120 degrees apart, so the reel looks the same again after 4 steps of 30.
        // As y grows downwards, rising steps turn it clockwise.
        const double angle = (step * 30.0 + notch * 120.0) * std::numbers::pi / 180.0;
        // The radius of 3.6 puts a notch on the silver ring: at step 0 the first is 4 pixels right
        // of the centre, at step 1 it is 3 right and 2 down. The rings must be painted first or
        // they would cover it.
        const int x = centreX + static_cast<int>(std::lround(3.6 * std::cos(angle)));
        const int y = kReelY + static_cast<int>(std::lround(3.6 * std::sin(angle)));
        canvas.Set(x, y, kNearBlack);
    }
}

}  // namespace

void DeckOverlay::Show(const LiveTape::View& view) {
    // One step for each call, not for time passed, so the caller's pace sets the speed. Stopped
    // reels keep their step and go on from there.
    if (view.Turning) reelStep_ = (reelStep_ + 1) % 12;
    view_ = view;
}

std::vector<std::uint32_t> DeckOverlay::Pixels() const {
    Canvas canvas;
    for (int y = kCounter.Top; y < kCounter.Top + kCounter.Height; ++y) {
        for (int x = kCounter.Left; x < kCounter.Left + kCounter.Width; ++x) canvas.Set(x, y, kBlack);
    }
    PaintDigits(canvas, CounterText(view_.Counter));
    // Light 0, the power light, is left to the deck's picture. Unlit lights are painted too, in
    // near black.
    for (int light = 1; light <= LiveTape::kSegments; ++light) {
        const std::uint32_t colour = light <= view_.Lit ? LightColour(light) : kNearBlack;
        const int left = kLightsLeft + light * kLightsPitch;
        for (int y = kLightsTop; y < kLightsTop + 3; ++y) {
            // 7 of the 9 columns are painted; the 2 between lights stay transparent.
            for (int x = left; x < left + 7; ++x) canvas.Set(x, y, colour);
        }
    }
    for (const int x : kReelX) PaintReel(canvas, x, reelStep_);
    return canvas.Take();
}

std::string DeckOverlay::ToolTipAt(int x, int y) const {
    // With no tape position to tell, the counter is only named.
    if (kCounter.Contains(x, y)) return view_.Where.empty() ? "COUNTER" : view_.Where;
    if (kMeter.Contains(x, y)) {
        switch (view_.Kind) {
            case LiveTape::Run::Recording: return "Input level";
            case LiveTape::Run::Playing: return "Output level";
            case LiveTape::Run::None: break;
        }
        return "Level of the signal played or recorded";
    }
    return {};
}

}  // namespace zoka

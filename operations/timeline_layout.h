// The picture of a recovery (RecoveryTimeline) laid out once, as a list of
// shapes with their places and colours: the SVG writer (timeline_svg.h)
// writes them out as text, and a front end paints them with its own
// toolkit, so every picture of a recovery looks the same. Colours are
// written as in SVG ("#3a9a3a", "#888", "none"); ParseColour reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/recovery_timeline.h"

namespace zoka {

// The width of a monospace character, as a share of the font size.
inline constexpr double kMonospaceWidth = 0.6;

struct TimelineShape {
    enum class Kind {
        Rect,        // X, Y, Width, Height
        Line,        // X, Y to X2, Y2
        Text,        // at X on the baseline Y
        Polygon,     // Points
        GroupStart,  // a group of shapes named by Class, to its GroupEnd
        GroupEnd,
    };
    enum class Anchor { Start, Middle, End };

    Kind What = Kind::Rect;
    double X = 0, Y = 0, Width = 0, Height = 0;
    double X2 = 0, Y2 = 0;
    std::vector<std::pair<double, double>> Points;
    std::string Fill;        // none when empty
    std::string Stroke;      // none when empty
    double StrokeWidth = 0;  // 0: the default, one pixel
    bool Dashed = false;     // dashes of 4, gaps of 3
    double FontSize = 0;     // texts: monospace at this size
    Anchor TextAnchor = Anchor::Start;
    std::string Text;  // UTF-8
    // What the shape stands for, for a reader of the SVG: its class, its
    // data attributes (as SVG text, each with a space before it) and the
    // words shown when the pointer rests on it.
    std::string Class;
    std::string Data;
    std::string Title;
    bool ClassAfterPlace = false;  // the class is written after the place
};

struct TimelineLayout {
    double Width = 0;
    double Height = 0;                  // the background is white
    std::vector<TimelineShape> Shapes;  // in the order they are drawn
};

TimelineLayout LayOutTimeline(const RecoveryTimeline& timeline, const std::string& title);

struct Rgb {
    std::uint8_t R = 0, G = 0, B = 0;
    bool operator==(const Rgb&) const = default;
};
// "#rgb", "#rrggbb" and "white"; none for "none", an empty text or anything else.
std::optional<Rgb> ParseColour(const std::string& text);

}  // namespace zoka

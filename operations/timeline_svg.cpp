/*
 * Writes a laid-out picture as one SVG string. The overload that takes a timeline lays it out
 * first and hands the result to the overload that takes a layout, which turns each shape into one
 * line of text and wraps the lines in the root element. Shapes keep their order, since in SVG a
 * later element is painted over an earlier one. No state is kept between calls.
 */
#include "operations/timeline_svg.h"

#include <cstdio>

namespace zoka {

namespace {

const char* const kFontFamily = "monospace";

// Fixed decimals, rounded by printf: 12.345 gives "12.3" by default and 7 with two decimals gives
// "7.00".
std::string Number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The shortest form: "1", "0.6".
std::string ShortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // The cast matters where char is signed: the bytes of a UTF-8 character above 0x7F
            // would be negative there, fall below 0x20 and each turn into "?". Tabs and line
            // breaks are replaced too.
            default:
                // Control characters are not allowed in XML.
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

const char* AnchorName(TimelineShape::Anchor anchor) {
    switch (anchor) {
        case TimelineShape::Anchor::Middle: return "middle";
        case TimelineShape::Anchor::End: return "end";
        case TimelineShape::Anchor::Start: break;
    }
    return "start";
}

std::string Paint(const TimelineShape& shape) {
    std::string out;
    // A field left empty or zero writes no attribute, so the SVG default holds: a StrokeWidth of 0
    // draws a line one pixel wide.
    if (!shape.Fill.empty()) out += " fill=\"" + shape.Fill + "\"";
    if (!shape.Stroke.empty()) out += " stroke=\"" + shape.Stroke + "\"";
    if (shape.StrokeWidth > 0) out += " stroke-width=\"" + ShortNumber(shape.StrokeWidth) + "\"";
    if (shape.Dashed) out += " stroke-dasharray=\"4 3\"";
    return out;
}

// Data is written only together with a class. It goes out unescaped, because it is SVG text
// already and brings its own leading spaces.
std::string ClassAndData(const TimelineShape& shape) {
    return shape.Class.empty() ? std::string() : " class=\"" + shape.Class + "\"" + shape.Data;
}

std::string Element(const TimelineShape& shape) {
    switch (shape.What) {
        case TimelineShape::Kind::Text:
            return "<text class=\"" + shape.Class + "\" x=\"" + Number(shape.X) + "\" y=\"" + Number(shape.Y) +
                   "\" font-size=\"" + Number(shape.FontSize) + "\" font-family=\"" + kFontFamily +
                   "\" text-anchor=\"" + AnchorName(shape.TextAnchor) + "\">" + Escaped(shape.Text) + "</text>\n";
        case TimelineShape::Kind::Line:
            return "<line" + ClassAndData(shape) + " x1=\"" + Number(shape.X, 2) + "\" y1=\"" + Number(shape.Y) +
                   "\" x2=\"" + Number(shape.X2, 2) + "\" y2=\"" + Number(shape.Y2) + "\"" + Paint(shape) + "/>\n";
        case TimelineShape::Kind::Rect: {
            // ClassAfterPlace changes only the order of the attributes in the text, not the
            // picture; exactly one of the two places writes the class.
            std::string out = "<rect" + (shape.ClassAfterPlace ? std::string() : ClassAndData(shape)) + " x=\"" +
                              Number(shape.X, 2) + "\" y=\"" + Number(shape.Y) + "\" width=\"" +
                              Number(shape.Width, 2) + "\" height=\"" + Number(shape.Height) + "\"" +
                              (shape.ClassAfterPlace ? ClassAndData(shape) : std::string()) + Paint(shape);
            // A title has to be a child element, so a rectangle with one needs a closing tag
            // instead of "/>".
            if (shape.Title.empty()) return out + "/>\n";
            return out + "><title>" + Escaped(shape.Title) + "</title></rect>\n";
        }
        case TimelineShape::Kind::Polygon: {
            std::string points;
            for (const auto& [x, y] : shape.Points) points += Number(x, 2) + "," + Number(y) + " ";
            return "<polygon" + ClassAndData(shape) + Paint(shape) + " points=\"" + points + "\"/>\n";
        }
        // The two group kinds write only half an element each, so the layout must pair them or the
        // SVG is not well-formed.
        case TimelineShape::Kind::GroupStart: return "<g class=\"" + shape.Class + "\">\n";
        case TimelineShape::Kind::GroupEnd: return "</g>\n";
    }
    return {};
}

}  // namespace

std::string TimelineSvg(const TimelineLayout& layout) {
    std::string body;
    for (const TimelineShape& shape : layout.Shapes) body += Element(shape);
    // The size is rounded to whole pixels and used again in the viewBox, so one layout unit stays
    // one pixel.
    const std::string width = Number(layout.Width, 0);
    const std::string height = Number(layout.Height, 0);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\">\n" +
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body + "</svg>\n";
}

std::string TimelineSvg(const RecoveryTimeline& timeline, const std::string& title) {
    return TimelineSvg(LayOutTimeline(timeline, title));
}

}  // namespace zoka

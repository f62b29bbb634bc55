/*
 * Turns a recovery timeline into a flat list of shapes with fixed coordinates, on a page 1000 wide
 * and as high as its content needs. LayOutTimeline works downwards through title, legend, level,
 * blocks and time axis to the histogram, each section starting from the y where the one above
 * ended. The list keeps drawing order, and each section stands between a group's start and its
 * end, which must stay paired. Text is never measured: room for labels comes from a fixed
 * character width, and RowLayout uses it to keep them apart. ParseColour stands alone and turns
 * colour text into bytes.
 */
#include "operations/timeline_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>

namespace zoka {

namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 60;
constexpr double kPlotWidth = 880;
// 940, which leaves 60 free on both sides; marker labels of the histogram may reach 40 into that.
constexpr double kRight = kLeft + kPlotWidth;
constexpr double kFont = 12;
constexpr double kSmallFont = 11;
constexpr double kTitleFont = 14;
// Rows of text lie this far apart, in font sizes: a row's box is taken as
// one font size above the baseline and a fifth below.
constexpr double kRowSpacing = 1.35;
constexpr double kLevelHeight = 70;
constexpr double kBarHeight = 26;
constexpr double kHistogramHeight = 200;
// Labels of block numbers: at most this many rows; a label with no room is left out.
constexpr std::size_t kBlockLabelRows = 2;

using Anchor = TimelineShape::Anchor;

std::string Number(double value, int decimals) {
    // Longer text would be cut at 31 characters, not overrun. The value is rounded: 12.3456 with 3
    // decimals gives "12.346".
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Holds only when the text is drawn in a monospace font whose characters are kMonospaceWidth font
// sizes wide.
double TextWidth(const std::string& text, double size) {
    return kMonospaceWidth * size * static_cast<double>(Characters(text));
}

// `text` cut to at most `characters`, whole UTF-8 characters, with "..." when cut.
std::string Shortened(const std::string& text, std::size_t characters) {
    // Below 3 there is no room for the dots themselves, so the text comes back uncut.
    if (Characters(text) <= characters || characters < 3) return text;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Stops at the first byte of the first character that must go, so no character is split.
        // With "abcdefgh" and 6, `kept` reaches 4 at "d", i is 3, and the result is "abc...".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++kept > characters - 3) break;
    }
    return text.substr(0, i) + "...";
}

// `y` is the baseline, not the top: callers add a font size to the top edge of the space they
// have.
TimelineShape Text(double x, double y, double size, const std::string& text, Anchor anchor = Anchor::Start,
                   const char* cls = "label") {
    TimelineShape shape;
    shape.What = TimelineShape::Kind::Text;
    shape.X = x;
    shape.Y = y;
    shape.FontSize = size;
    shape.Text = text;
    shape.TextAnchor = anchor;
    shape.Class = cls;
    shape.Fill = "#000";
    return shape;
}

TimelineShape Line(double x1, double y1, double x2, double y2, const char* stroke, double strokeWidth = 0,
                   bool dashed = false) {
    TimelineShape shape;
    shape.What = TimelineShape::Kind::Line;
    shape.X = x1;
    shape.Y = y1;
    shape.X2 = x2;
    shape.Y2 = y2;
    shape.Stroke = stroke;
    shape.StrokeWidth = strokeWidth;
    shape.Dashed = dashed;
    return shape;
}

// (x, y) is the upper left corner, with y growing downwards; a bar standing on a base line must
// pass that line minus its height.
TimelineShape Rect(double x, double y, double width, double height, const char* fill, const char* stroke,
                   bool dashed = false) {
    TimelineShape shape;
    shape.What = TimelineShape::Kind::Rect;
    shape.X = x;
    shape.Y = y;
    shape.Width = width;
    shape.Height = height;
    shape.Fill = fill;
    shape.Stroke = stroke;
    shape.Dashed = dashed;
    return shape;
}

TimelineShape Group(const char* cls) {
    TimelineShape shape;
    shape.What = TimelineShape::Kind::GroupStart;
    shape.Class = cls;
    return shape;
}

TimelineShape GroupEnd() {
    TimelineShape shape;
    shape.What = TimelineShape::Kind::GroupEnd;
    return shape;
}

// Places labels in rows so that none overlaps another. Each label spans
// [Left, Right] along its row; one with a leader line (from its anchor at
// `Line` down to the row nearest the thing it names) also claims that
// line's width in every nearer row. A label takes the nearest row where it
// fits, up to `rows` of them; none when there is no room.
class RowLayout {
public:
    explicit RowLayout(std::size_t rows) : rows_(rows) {}

    // First come, first served: a label once placed is never moved, so the order of calls decides
    // who gets the nearest rows. Say 100 to 150 is taken in row 0 and a label from 140 to 190
    // comes with its line at 165. Row 0 is too tight, row 1 is free, and the line needs 163 to 167
    // in row 0, which is free too. The label goes to row 1, and that strip of row 0 is taken from
    // then on.
    std::optional<std::size_t> Place(double left, double right, std::optional<double> line = std::nullopt) {
        for (std::size_t row = 0; row < rows_; ++row) {
            if (!Free(row, left, right)) continue;
            bool lineFree = true;
            // Without a line this loop does nothing, and a free span in the row is enough.
            for (std::size_t nearer = 0; nearer < row && line; ++nearer) {
                lineFree = lineFree && Free(nearer, *line - kLineClearance, *line + kLineClearance);
            }
            if (!lineFree) continue;
            // Claimed only after every test has passed, so a row that was tried and rejected
            // leaves no trace.
            taken_.push_back({row, left, right});
            for (std::size_t nearer = 0; nearer < row && line; ++nearer) {
                taken_.push_back({nearer, *line - kLineClearance, *line + kLineClearance});
            }
            // The highest row in use plus one, not the number of labels; the histogram reserves
            // height from it.
            used_ = std::max(used_, row + 1);
            return row;
        }
        return std::nullopt;
    }
    std::size_t Used() const { return used_; }

private:
    static constexpr double kGap = 6;  // between two labels of a row
    static constexpr double kLineClearance = 2;
    struct Span {
        std::size_t Row;
        double Left, Right;
    };
    bool Free(std::size_t row, double left, double right) const {
        return std::none_of(taken_.begin(), taken_.end(), [&](const Span& span) {
            // Both comparisons are strict, so labels exactly kGap apart fit: after one that ends
            // at 150, the next may start at 156.
            return span.Row == row && left < span.Right + kGap && span.Left < right + kGap;
        });
    }
    std::size_t rows_;
    std::size_t used_ = 0;
    std::vector<Span> taken_;
};

// "m:ss"; an hour and more counts on in minutes.
std::string MinutesSeconds(double seconds) {
    // Rounded before it is split, so 59.6 becomes 60 and reads "1:00", not "0:60". 3725 reads
    // "62:05".
    const auto whole = static_cast<long long>(std::floor(seconds + 0.5));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// The step between ticks of `span` units over `width` pixels, from
// `steps`: the least that leaves room for labels `labelWidth` wide.
double TickStep(double span, double width, double labelWidth, std::span<const double> steps) {
    // 16 pixels keep neighbouring labels apart. For labels 30 wide, `room` is 46: with a span of
    // 300 over 880 pixels, a step of 15 gives 44 and is too tight, so 30 with its 88 is taken.
    // `span` must be above zero, and `steps` ascending and not empty.
    const double room = labelWidth + 16;
    for (const double step : steps) {
        if (step * width / span >= room) return step;
    }
    // Past the end of the list the last step is doubled until the labels fit, so a very long span
    // still gets a readable axis.
    double step = steps.back();
    while (step * width / span < room) step *= 2;
    return step;
}

struct Style {
    TimelineBlock::Result Kind;
    const char* Name;  // the class and data attribute
    const char* Legend;
    const char* Fill;
    const char* Stroke;
};
// The legend shows these in this order, while bars find theirs by Kind. A new result kind needs a
// row here before a block can carry it.
constexpr std::array kStyles{
    Style{TimelineBlock::Result::Good, "good", "good", "#3a9a3a", "#1f5f1f"},
    Style{TimelineBlock::Result::Repaired, "repaired", "repaired from another take", "#3a7fd0", "#1f4a80"},
    Style{TimelineBlock::Result::Failed, "failed", "failed", "#f0a0a0", "#a02020"},
    Style{TimelineBlock::Result::Unreadable, "unreadable", "unreadable (lead-in only)", "#f0a030", "#905010"},
    Style{TimelineBlock::Result::Missing, "missing", "missing by the tape's order", "#ffffff", "#555555"},
};
constexpr const char* kFailedChunkFill = "#c01818";

const Style& StyleOf(TimelineBlock::Result kind) {
    // The found entry is used without a test for the end, which relies on kStyles having a row for
    // the kind.
    return *std::find_if(kStyles.begin(), kStyles.end(), [&](const Style& style) { return style.Kind == kind; });
}

// Shared by the blocks and the legend's swatches so that the two can't drift apart. Only Missing
// is dashed.
TimelineShape Bar(double x, double y, double width, double height, const Style& style) {
    return Rect(x, y, width, height, style.Fill, style.Stroke, style.Kind == TimelineBlock::Result::Missing);
}

// The legend from `top`, in as many lines as it needs; returns the y below it.
double Legend(std::vector<TimelineShape>& shapes, double top) {
    constexpr double kSwatch = 12;
    double x = kLeft;
    double baseline = top + kFont;
    // A swatch drawn at (x, baseline), then its words.
    auto item = [&](const std::string& text, const std::function<TimelineShape(double, double)>& swatch) {
        const double width = kSwatch + 6 + TextWidth(text, kFont);
        if (x > kLeft && x + width > kRight) {
            x = kLeft;
            baseline += kRowSpacing * kFont + 4;
        }
        shapes.push_back(swatch(x, baseline));
        shapes.push_back(Text(x + kSwatch + 6, baseline, kFont, text));
        x += width + 20;
    };
    shapes.push_back(Group("legend"));
    for (const Style& style : kStyles) {
        // The lambda may hold `style` by reference because item() calls it before it returns.
        item(style.Legend,
             [&](double at, double line) { return Bar(at, line - kSwatch + 1, kSwatch, kSwatch, style); });
    }
    item("failed chunk", [](double at, double line) {
        return Rect(at, line - kSwatch + 1, kSwatch, kSwatch, kFailedChunkFill, "none");
    });
    item("chunk start", [](double at, double line) {
        return Line(at + kSwatch / 2, line - kSwatch + 1, at + kSwatch / 2, line + 1, "#000", 1);
    });
    shapes.push_back(GroupEnd());
    // A fifth of the font size below the last baseline, the same allowance for descenders as in a
    // row's box.
    return baseline + 0.2 * kFont;
}

// Lengths are of whole cycles. Dividing by 44100 and multiplying by a million gives microseconds:
// 18 samples are about 408.
struct Markers {
    const char* Speed;
    double Lead;  // samples at 44100 per second
    double One, Zero, Sync;
};
// The cycles of each speed, in samples at 44100 samples per second.
constexpr Markers kNormal{"Normal", 18, 14, 22, 30};
constexpr Markers kHalf{"Half", 36, 28, 44, 60};
constexpr Markers kMax{"Max", 15, 11, 17, 23};

// The speeds whose cycles are marked: Normal always, and those of the blocks found.
std::vector<Markers> MarkedSpeeds(const std::vector<double>& speeds) {
    // Normal stays first, so its labels are placed before the others. A speed from 0.7 up to but
    // not including 1.1 adds nothing, as Normal is there already; 0.5 adds Half and 1.1 adds Max.
    std::vector<Markers> marked{kNormal};
    auto seen = [&](double low, double high) {
        return std::any_of(speeds.begin(), speeds.end(), [&](double s) { return s >= low && s < high; });
    };
    if (seen(0.0, 0.7)) marked.push_back(kHalf);
    if (seen(1.1, 10.0)) marked.push_back(kMax);
    return marked;
}

// The histogram from `top`; returns the y below it.
double Histogram(std::vector<TimelineShape>& shapes, const RecoveryTimeline& timeline, double top) {
    const CycleHistogram& histogram = timeline.Histogram;
    shapes.push_back(Group("histogram"));
    shapes.push_back(Text(kLeft, top + kFont, kFont, "Cycle lengths (microseconds), counts on a log scale",
                          Anchor::Start, "heading"));
    // Both stay 0 for an empty histogram; the span then comes from the markers alone and no bars
    // are drawn.
    std::size_t last = 0;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        if (histogram[i] > 0) last = i;
        most = std::max(most, histogram[i]);
    }
    const std::vector<Markers> marked = MarkedSpeeds(timeline.Speeds);
    double longestMarker = 0;
    // Sync is the longest of the four cycles at each speed, so it alone decides how far the axis
    // must reach.
    for (const Markers& markers : marked) longestMarker = std::max(longestMarker, markers.Sync / 44100 * 1e6);
    // At least every marked cycle, at most every bin.
    const double span = std::min(static_cast<double>(kHistogramBins) * kHistogramBinMicroseconds,
                                 std::max((static_cast<double>(last) + 10) * kHistogramBinMicroseconds,
                                          std::ceil(longestMarker * 1.1 / 100) * 100));
    const double scale = kPlotWidth / span;

    // The markers' labels in rows above the box, each joined to its line.
    struct Placed {
        double X;
        std::string Label;
        std::size_t Row;
    };
    std::vector<Placed> labels;
    RowLayout rows(32);
    for (const Markers& markers : marked) {
        // Shortest cycle first, so within a speed the labels are placed from left to right.
        const std::pair<const char*, double> cycles[] = {
            {"one", markers.One}, {"lead", markers.Lead}, {"zero", markers.Zero}, {"sync", markers.Sync}};
        for (const auto& [name, samples] : cycles) {
            const double x = kLeft + samples / 44100 * 1e6 * scale;
            // Happens when the span was capped at the last bin and the cycle lies beyond it.
            if (x > kRight) continue;
            const std::string label = std::string(name) + " (" + markers.Speed + ")";
            const double width = TextWidth(label, kSmallFont);
            // Centred on its line where possible, but pushed inwards near the edges; the line
            // itself stays at the true x.
            const double left = std::clamp(x - width / 2, kLeft - 40, kRight + 40 - width);
            // A marker that finds no row is dropped whole, its line included.
            if (const std::optional<std::size_t> row = rows.Place(left, left + width, x)) {
                labels.push_back({x, label, *row});
            }
        }
    }
    const double rowHeight = kRowSpacing * kSmallFont;
    // The box can only be placed once all labels have their rows, which is why they are collected
    // first and drawn later.
    const double boxTop = top + kFont + 10 + static_cast<double>(rows.Used()) * rowHeight + 4;
    const double bottom = boxTop + kHistogramHeight;
    shapes.push_back(Rect(kLeft, boxTop, kPlotWidth, kHistogramHeight, "none", "#888"));
    // Adding 1 lets a count of 0 give height 0 and still shows a count of 1. With a largest count
    // of 999 this is 3, so a bin of 9 is a third of the box high, about 67 pixels, and a bin of 1
    // about 20.
    const double logMost = std::log10(1.0 + static_cast<double>(most));
    // With every bin empty logMost is 0; the test on `most` keeps the division below from being
    // reached.
    for (std::size_t i = 0; i < histogram.size() && most > 0; ++i) {
        if (histogram[i] == 0) continue;
        const double x = kLeft + static_cast<double>(i) * kHistogramBinMicroseconds * scale;
        if (x >= kRight) break;
        const double height = kHistogramHeight * std::log10(1.0 + static_cast<double>(histogram[i])) / logMost;
        // At least one pixel wide, so that narrow bins don't vanish.
        TimelineShape bar =
            Rect(x, bottom - height, std::max(1.0, kHistogramBinMicroseconds * scale), height, "#36c", "");
        bar.Class = "cycles";
        bar.ClassAfterPlace = true;
        bar.Title =
            Number(static_cast<double>(i) * kHistogramBinMicroseconds, 0) + " us: " + std::to_string(histogram[i]);
        shapes.push_back(std::move(bar));
    }
    for (const Placed& label : labels) {
        // Row 0 sits just above the box and each further row 14.85 higher.
        const double baseline = boxTop - 4 - 0.2 * kSmallFont - static_cast<double>(label.Row) * rowHeight;
        shapes.push_back(Line(label.X, baseline + 0.2 * kSmallFont + 1, label.X, bottom, "#c33", 0, true));
        const double width = TextWidth(label.Label, kSmallFont);
        // Must stay the same calculation as when the row was chosen, or the label would be drawn
        // outside the space claimed for it.
        const double left = std::clamp(label.X - width / 2, kLeft - 40, kRight + 40 - width);
        shapes.push_back(Text(left, baseline, kSmallFont, label.Label, Anchor::Start, "marker"));
    }
    const double steps[] = {50, 100, 200, 500};
    // Sized for the label of the far end, the longest that can occur on the axis.
    const double step = TickStep(span, kPlotWidth, TextWidth(Number(span, 0), kSmallFont), steps);
    for (double tick = 0; tick <= span + 1e-9; tick += step) {
        const double x = kLeft + tick * scale;
        shapes.push_back(Line(x, bottom, x, bottom + 5, "#888"));
        shapes.push_back(Text(x, bottom + 5 + kSmallFont, kSmallFont, Number(tick, 0), Anchor::Middle, "tick"));
    }
    shapes.push_back(GroupEnd());
    return bottom + 5 + kSmallFont + 0.2 * kSmallFont;
}

}  // namespace

TimelineLayout LayOutTimeline(const RecoveryTimeline& timeline, const std::string& title) {
    TimelineLayout layout;
    std::vector<TimelineShape>& shapes = layout.Shapes;
    // A recording without a length is laid out as one second, which keeps the scale finite.
    const double seconds = timeline.Seconds > 0 ? timeline.Seconds : 1.0;
    const double scale = kPlotWidth / seconds;
    // Times outside the recording land on the nearer edge of the plot instead of in the margins.
    auto xOf = [&](double at) { return kLeft + std::clamp(at, 0.0, seconds) * scale; };

    // As many characters as fit with a margin of 10 on both sides; the title has one line and is
    // not wrapped.
    const auto titleCharacters = static_cast<std::size_t>((kWidth - 20) / (kMonospaceWidth * kTitleFont));
    shapes.push_back(Text(10, 10 + kTitleFont, kTitleFont, Shortened(title, titleCharacters), Anchor::Start, "title"));
    double y = Legend(shapes, 10 + kTitleFont + 10) + 14;

    // The level: the loudest sample of each column, against the loudest of all.
    shapes.push_back(Group("level"));
    shapes.push_back(Text(kLeft, y + kFont, kFont, "Level and blocks along the recording", Anchor::Start, "heading"));
    const double levelTop = y + kFont + 8;
    const double middle = levelTop + kLevelHeight / 2;
    // Needs at least one column in the envelope, as the result is read without a test.
    const float loudest = *std::max_element(timeline.Envelope.begin(), timeline.Envelope.end());
    shapes.push_back(Rect(kLeft, levelTop, kPlotWidth, kLevelHeight, "#f6f6f6", "#bbb"));
    // In complete silence only the empty frame is drawn; the heights below divide by `loudest`.
    if (loudest > 0) {
        TimelineShape envelope;
        envelope.What = TimelineShape::Kind::Polygon;
        envelope.Class = "envelope";
        envelope.Fill = "#888";
        envelope.Stroke = "none";
        const std::size_t columns = timeline.Envelope.size();
        const double column = kPlotWidth / static_cast<double>(columns);
        envelope.Points.resize(2 * columns);
        for (std::size_t i = 0; i < columns; ++i) {
            // The loudest column reaches 33 pixels from the middle, 2 short of the frame; one half
            // as loud reaches 16.5.
            const double half = (kLevelHeight / 2 - 2) * timeline.Envelope[i] / loudest;
            const double x = kLeft + (static_cast<double>(i) + 0.5) * column;
            // Along the top to the right, then back along the bottom.
            envelope.Points[i] = {x, middle - half};
            // With 4 columns, column 0 fills points 0 and 7 and column 3 fills points 3 and 4, so
            // the outline closes without crossing itself.
            envelope.Points[2 * columns - 1 - i] = {x, middle + half};
        }
        shapes.push_back(std::move(envelope));
    }
    shapes.push_back(GroupEnd());

    // The blocks, with the chunks of failed ones.
    const double barTop = levelTop + kLevelHeight + 8;
    const double barBottom = barTop + kBarHeight;
    shapes.push_back(Group("blocks"));
    RowLayout numberRows(kBlockLabelRows);
    // Held back so that they follow all bars and chunk marks in the list.
    std::vector<TimelineShape> numbers;
    const double numberRowHeight = kRowSpacing * kSmallFont;
    for (const TimelineBlock& block : timeline.Blocks) {
        const Style& style = StyleOf(block.Kind);
        const double x = xOf(block.Start);
        // In an hour's recording a second is about 0.24 pixels, so a block of two seconds would be
        // half a pixel wide; it is widened to one. An end before the start gives one pixel as
        // well.
        const double width = std::max(1.0, xOf(block.End) - x);
        TimelineShape bar = Bar(x, barTop, width, kBarHeight, style);
        bar.Class = "block " + std::string(style.Name);
        // Ready-made attribute text, with its leading space. The times are the block's own, not
        // clamped to the recording as x is.
        bar.Data = " data-start=\"" + Number(block.Start, 3) + "\" data-end=\"" + Number(block.End, 3) +
                   "\" data-number=\"" + std::to_string(block.Number) + "\"";
        bar.Title = block.Description;
        shapes.push_back(std::move(bar));
        for (std::size_t k = 0; k < block.ChunkStarts.size(); ++k) {
            const double from = xOf(block.ChunkStarts[k]);
            // A chunk lasts until the next one starts, and the last until the block ends.
            const double to = k + 1 < block.ChunkStarts.size() ? xOf(block.ChunkStarts[k + 1]) : xOf(block.End);
            const std::string data =
                " data-chunk=\"" + std::to_string(k + 1) + "\" data-start=\"" + Number(block.ChunkStarts[k], 3) + "\"";
            // ChunkFailed is read at the same index, so it must be as long as ChunkStarts. Only
            // failed chunks get a fill; the others show the bar's colour.
            if (block.ChunkFailed[k]) {
                TimelineShape chunk =
                    Rect(from, barTop + 1, std::max(0.5, to - from), kBarHeight - 2, kFailedChunkFill, "");
                chunk.Class = "chunk failed";
                chunk.Data = data;
                shapes.push_back(std::move(chunk));
            }
            // Follows the chunk's fill in the list and stands out 3 pixels above and below the
            // bar, so it shows on any colour.
            TimelineShape start = Line(from, barTop - 3, from, barBottom + 3, "#000", 0.6);
            start.Class = "chunk start";
            start.Data = data;
            shapes.push_back(std::move(start));
        }
        // Numbers of 0 and below show as "?", while data-number keeps the value as it is.
        const std::string number = block.Number > 0 ? std::to_string(block.Number) : "?";
        const double centre = x + width / 2;
        const double labelWidth = TextWidth(number, kSmallFont);
        // Blocks earlier in the list get their labels first; one left without a label keeps its
        // bar and title.
        if (const std::optional<std::size_t> row = numberRows.Place(centre - labelWidth / 2, centre + labelWidth / 2)) {
            numbers.push_back(Text(centre, barBottom + 4 + kSmallFont + static_cast<double>(*row) * numberRowHeight,
                                   kSmallFont, number, Anchor::Middle, "number"));
        }
    }
    shapes.insert(shapes.end(), numbers.begin(), numbers.end());
    shapes.push_back(GroupEnd());

    // The time axis in m:ss.
    const double axis = barBottom + 8 + static_cast<double>(kBlockLabelRows) * numberRowHeight;
    shapes.push_back(Group("time"));
    shapes.push_back(Line(kLeft, axis, kRight, axis, "#888"));
    const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const double step = TickStep(seconds, kPlotWidth, TextWidth(MinutesSeconds(seconds), kSmallFont), steps);
    // The small allowance keeps a last tick that rounding puts just past the end; xOf brings it
    // back to the edge.
    for (double tick = 0; tick <= seconds + 1e-9; tick += step) {
        const double x = xOf(tick);
        shapes.push_back(Line(x, axis, x, axis + 5, "#888"));
        shapes.push_back(Text(x, axis + 5 + kSmallFont, kSmallFont, MinutesSeconds(tick), Anchor::Middle, "time"));
    }
    // One row below the tick labels, so it can't run into the last of them at the right edge.
    shapes.push_back(
        Text(kRight, axis + 5 + kSmallFont + numberRowHeight, kSmallFont, "time (m:ss)", Anchor::End, "heading"));
    shapes.push_back(GroupEnd());

    // Two rows further down, to clear the axis caption.
    const double bottom = Histogram(shapes, timeline, axis + 5 + kSmallFont + 2 * numberRowHeight + 10);
    layout.Width = kWidth;
    layout.Height = std::ceil(bottom + 10);
    return layout;
}

// Takes "white", "#rgb" and "#rrggbb" in either case of letter. Everything else, "none" and empty
// text included, gives no colour.
std::optional<Rgb> ParseColour(const std::string& text) {
    if (text == "white") return Rgb{255, 255, 255};
    if (text.empty() || text[0] != '#' || (text.size() != 4 && text.size() != 7)) return std::nullopt;
    // Six are enough: the length test above lets through 3 or 6 digits and nothing else.
    std::uint8_t digits[6];
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits[i - 1] = static_cast<std::uint8_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digits[i - 1] = static_cast<std::uint8_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digits[i - 1] = static_cast<std::uint8_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    // Doubling a digit is the same as multiplying by 17: "#c33" gives 12 * 17 = 204, then 51 and
    // 51. In the long form two digits make a channel, so "3a" is 3 * 16 + 10 = 58.
    auto channel = [&](std::size_t n) {
        // "#rgb" stands for "#rrggbb".
        return text.size() == 4 ? static_cast<std::uint8_t>(digits[n] * 17)
                                : static_cast<std::uint8_t>(digits[2 * n] * 16 + digits[2 * n + 1]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
}

}  // namespace zoka

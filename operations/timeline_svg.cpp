#include "operations/timeline_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zoka {

namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 60;
constexpr double kPlotWidth = 880;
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

const char* const kFontFamily = "monospace";

std::string Number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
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
            default:
                // Control characters are not allowed in XML.
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

double TextWidth(const std::string& text, double size) {
    return kMonospaceWidth * size * static_cast<double>(Characters(text));
}

// `text` cut to at most `characters`, whole UTF-8 characters, with "..." when cut.
std::string Shortened(const std::string& text, std::size_t characters) {
    if (Characters(text) <= characters || characters < 3) return text;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++kept > characters - 3) break;
    }
    return text.substr(0, i) + "...";
}

std::string Text(double x, double y, double size, const std::string& text, const char* anchor = "start",
                 const char* cls = "label") {
    return "<text class=\"" + std::string(cls) + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" +
           Number(size) + "\" font-family=\"" + kFontFamily + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) +
           "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
    return "<line x1=\"" + Number(x1, 2) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2, 2) + "\" y2=\"" +
           Number(y2) + "\" " + style + "/>\n";
}

std::string Rect(double x, double y, double width, double height, const std::string& attributes) {
    return "<rect x=\"" + Number(x, 2) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width, 2) + "\" height=\"" +
           Number(height) + "\" " + attributes + "/>\n";
}

// Places labels in rows so that none overlaps another. Each label spans
// [Left, Right] along its row; one with a leader line (from its anchor at
// `Line` down to the row nearest the thing it names) also claims that
// line's width in every nearer row. A label takes the nearest row where it
// fits, up to `rows` of them; none when there is no room.
class RowLayout {
public:
    explicit RowLayout(std::size_t rows) : rows_(rows) {}

    std::optional<std::size_t> Place(double left, double right, std::optional<double> line = std::nullopt) {
        for (std::size_t row = 0; row < rows_; ++row) {
            if (!Free(row, left, right)) continue;
            bool lineFree = true;
            for (std::size_t nearer = 0; nearer < row && line; ++nearer) {
                lineFree = lineFree && Free(nearer, *line - kLineClearance, *line + kLineClearance);
            }
            if (!lineFree) continue;
            taken_.push_back({row, left, right});
            for (std::size_t nearer = 0; nearer < row && line; ++nearer) {
                taken_.push_back({nearer, *line - kLineClearance, *line + kLineClearance});
            }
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
            return span.Row == row && left < span.Right + kGap && span.Left < right + kGap;
        });
    }
    std::size_t rows_;
    std::size_t used_ = 0;
    std::vector<Span> taken_;
};

// "m:ss"; an hour and more counts on in minutes.
std::string MinutesSeconds(double seconds) {
    const auto whole = static_cast<long long>(std::floor(seconds + 0.5));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// The step between ticks of `span` units over `width` pixels, from
// `steps`: the least that leaves room for labels `labelWidth` wide.
double TickStep(double span, double width, double labelWidth, std::span<const double> steps) {
    const double room = labelWidth + 16;
    for (const double step : steps) {
        if (step * width / span >= room) return step;
    }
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
constexpr std::array kStyles{
    Style{TimelineBlock::Result::Good, "good", "good", "#3a9a3a", "#1f5f1f"},
    Style{TimelineBlock::Result::Repaired, "repaired", "repaired from another take", "#3a7fd0", "#1f4a80"},
    Style{TimelineBlock::Result::Failed, "failed", "failed", "#f0a0a0", "#a02020"},
    Style{TimelineBlock::Result::Unreadable, "unreadable", "unreadable (lead-in only)", "#f0a030", "#905010"},
    Style{TimelineBlock::Result::Missing, "missing", "missing by the tape's order", "#ffffff", "#555555"},
};
constexpr const char* kFailedChunkFill = "#c01818";

const Style& StyleOf(TimelineBlock::Result kind) {
    return *std::find_if(kStyles.begin(), kStyles.end(), [&](const Style& style) { return style.Kind == kind; });
}

std::string BarAttributes(const Style& style) {
    std::string attributes = "fill=\"" + std::string(style.Fill) + "\" stroke=\"" + style.Stroke + "\"";
    if (style.Kind == TimelineBlock::Result::Missing) attributes += " stroke-dasharray=\"4 3\"";
    return attributes;
}

// The legend from `top`, in as many lines as it needs; returns the y below it.
double Legend(std::string& svg, double top) {
    constexpr double kSwatch = 12;
    double x = kLeft;
    double baseline = top + kFont;
    // A swatch drawn at (x, baseline), then its words.
    auto item = [&](const std::string& text, const std::function<std::string(double, double)>& swatch) {
        const double width = kSwatch + 6 + TextWidth(text, kFont);
        if (x > kLeft && x + width > kRight) {
            x = kLeft;
            baseline += kRowSpacing * kFont + 4;
        }
        svg += swatch(x, baseline);
        svg += Text(x + kSwatch + 6, baseline, kFont, text);
        x += width + 20;
    };
    svg += "<g class=\"legend\">\n";
    for (const Style& style : kStyles) {
        item(style.Legend, [&](double at, double line) {
            return Rect(at, line - kSwatch + 1, kSwatch, kSwatch, BarAttributes(style));
        });
    }
    item("failed chunk", [](double at, double line) {
        return Rect(at, line - kSwatch + 1, kSwatch, kSwatch,
                    "fill=\"" + std::string(kFailedChunkFill) + "\" stroke=\"none\"");
    });
    item("chunk start", [](double at, double line) {
        return Line(at + kSwatch / 2, line - kSwatch + 1, at + kSwatch / 2, line + 1,
                    "stroke=\"#000\" stroke-width=\"1\"");
    });
    svg += "</g>\n";
    return baseline + 0.2 * kFont;
}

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
    std::vector<Markers> marked{kNormal};
    auto seen = [&](double low, double high) {
        return std::any_of(speeds.begin(), speeds.end(), [&](double s) { return s >= low && s < high; });
    };
    if (seen(0.0, 0.7)) marked.push_back(kHalf);
    if (seen(1.1, 10.0)) marked.push_back(kMax);
    return marked;
}

std::string Histogram(const RecoveryTimeline& timeline, double top, double& bottomOut) {
    const CycleHistogram& histogram = timeline.Histogram;
    std::string svg = "<g class=\"histogram\">\n";
    svg += Text(kLeft, top + kFont, kFont, "Cycle lengths (microseconds), counts on a log scale", "start", "heading");
    std::size_t last = 0;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        if (histogram[i] > 0) last = i;
        most = std::max(most, histogram[i]);
    }
    const std::vector<Markers> marked = MarkedSpeeds(timeline.Speeds);
    double longestMarker = 0;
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
        const std::pair<const char*, double> cycles[] = {
            {"one", markers.One}, {"lead", markers.Lead}, {"zero", markers.Zero}, {"sync", markers.Sync}};
        for (const auto& [name, samples] : cycles) {
            const double x = kLeft + samples / 44100 * 1e6 * scale;
            if (x > kRight) continue;
            const std::string label = std::string(name) + " (" + markers.Speed + ")";
            const double width = TextWidth(label, kSmallFont);
            const double left = std::clamp(x - width / 2, kLeft - 40, kRight + 40 - width);
            if (const std::optional<std::size_t> row = rows.Place(left, left + width, x)) {
                labels.push_back({x, label, *row});
            }
        }
    }
    const double rowHeight = kRowSpacing * kSmallFont;
    const double boxTop = top + kFont + 10 + static_cast<double>(rows.Used()) * rowHeight + 4;
    const double bottom = boxTop + kHistogramHeight;
    svg += Rect(kLeft, boxTop, kPlotWidth, kHistogramHeight, "fill=\"none\" stroke=\"#888\"");
    const double logMost = std::log10(1.0 + static_cast<double>(most));
    for (std::size_t i = 0; i < histogram.size() && most > 0; ++i) {
        if (histogram[i] == 0) continue;
        const double x = kLeft + static_cast<double>(i) * kHistogramBinMicroseconds * scale;
        if (x >= kRight) break;
        const double height = kHistogramHeight * std::log10(1.0 + static_cast<double>(histogram[i])) / logMost;
        std::string bar = Rect(x, bottom - height, std::max(1.0, kHistogramBinMicroseconds * scale), height,
                               "class=\"cycles\" fill=\"#36c\"");
        bar.replace(bar.size() - 3, 3,
                    "><title>" + Number(static_cast<double>(i) * kHistogramBinMicroseconds, 0) +
                        " us: " + std::to_string(histogram[i]) + "</title></rect>\n");
        svg += bar;
    }
    for (const Placed& label : labels) {
        const double baseline = boxTop - 4 - 0.2 * kSmallFont - static_cast<double>(label.Row) * rowHeight;
        svg +=
            Line(label.X, baseline + 0.2 * kSmallFont + 1, label.X, bottom, "stroke=\"#c33\" stroke-dasharray=\"4 3\"");
        const double width = TextWidth(label.Label, kSmallFont);
        const double left = std::clamp(label.X - width / 2, kLeft - 40, kRight + 40 - width);
        svg += Text(left, baseline, kSmallFont, label.Label, "start", "marker");
    }
    const double steps[] = {50, 100, 200, 500};
    const double step = TickStep(span, kPlotWidth, TextWidth(Number(span, 0), kSmallFont), steps);
    for (double tick = 0; tick <= span + 1e-9; tick += step) {
        const double x = kLeft + tick * scale;
        svg += Line(x, bottom, x, bottom + 5, "stroke=\"#888\"");
        svg += Text(x, bottom + 5 + kSmallFont, kSmallFont, Number(tick, 0), "middle", "tick");
    }
    svg += "</g>\n";
    bottomOut = bottom + 5 + kSmallFont + 0.2 * kSmallFont;
    return svg;
}

}  // namespace

std::string TimelineSvg(const RecoveryTimeline& timeline, const std::string& title) {
    std::string body;
    const double seconds = timeline.Seconds > 0 ? timeline.Seconds : 1.0;
    const double scale = kPlotWidth / seconds;
    auto xOf = [&](double at) { return kLeft + std::clamp(at, 0.0, seconds) * scale; };

    const auto titleCharacters = static_cast<std::size_t>((kWidth - 20) / (kMonospaceWidth * kTitleFont));
    body += Text(10, 10 + kTitleFont, kTitleFont, Shortened(title, titleCharacters), "start", "title");
    double y = Legend(body, 10 + kTitleFont + 10) + 14;

    // The level: the loudest sample of each column, against the loudest of all.
    body += "<g class=\"level\">\n";
    body += Text(kLeft, y + kFont, kFont, "Level and blocks along the recording", "start", "heading");
    const double levelTop = y + kFont + 8;
    const double middle = levelTop + kLevelHeight / 2;
    const float loudest = *std::max_element(timeline.Envelope.begin(), timeline.Envelope.end());
    body += Rect(kLeft, levelTop, kPlotWidth, kLevelHeight, "fill=\"#f6f6f6\" stroke=\"#bbb\"");
    if (loudest > 0) {
        std::string upper, lower;
        const double column = kPlotWidth / static_cast<double>(timeline.Envelope.size());
        for (std::size_t i = 0; i < timeline.Envelope.size(); ++i) {
            const double half = (kLevelHeight / 2 - 2) * timeline.Envelope[i] / loudest;
            const double x = kLeft + (static_cast<double>(i) + 0.5) * column;
            upper += Number(x, 2) + "," + Number(middle - half) + " ";
            lower = Number(x, 2) + "," + Number(middle + half) + " " + lower;
        }
        body += "<polygon class=\"envelope\" fill=\"#888\" stroke=\"none\" points=\"" + upper + lower + "\"/>\n";
    }
    body += "</g>\n";

    // The blocks, with the chunks of failed ones.
    const double barTop = levelTop + kLevelHeight + 8;
    const double barBottom = barTop + kBarHeight;
    body += "<g class=\"blocks\">\n";
    RowLayout numberRows(kBlockLabelRows);
    std::string numbers;
    const double numberRowHeight = kRowSpacing * kSmallFont;
    for (const TimelineBlock& block : timeline.Blocks) {
        const Style& style = StyleOf(block.Kind);
        const double x = xOf(block.Start);
        const double width = std::max(1.0, xOf(block.End) - x);
        body += "<rect class=\"block " + std::string(style.Name) + "\" data-start=\"" + Number(block.Start, 3) +
                "\" data-end=\"" + Number(block.End, 3) + "\" data-number=\"" + std::to_string(block.Number) +
                "\" x=\"" + Number(x, 2) + "\" y=\"" + Number(barTop) + "\" width=\"" + Number(width, 2) +
                "\" height=\"" + Number(kBarHeight) + "\" " + BarAttributes(style) + "><title>" +
                Escaped(block.Description) + "</title></rect>\n";
        for (std::size_t k = 0; k < block.ChunkStarts.size(); ++k) {
            const double from = xOf(block.ChunkStarts[k]);
            const double to = k + 1 < block.ChunkStarts.size() ? xOf(block.ChunkStarts[k + 1]) : xOf(block.End);
            if (block.ChunkFailed[k]) {
                body += "<rect class=\"chunk failed\" data-chunk=\"" + std::to_string(k + 1) + "\" data-start=\"" +
                        Number(block.ChunkStarts[k], 3) + "\" x=\"" + Number(from, 2) + "\" y=\"" + Number(barTop + 1) +
                        "\" width=\"" + Number(std::max(0.5, to - from), 2) + "\" height=\"" + Number(kBarHeight - 2) +
                        "\" fill=\"" + kFailedChunkFill + "\"/>\n";
            }
            body += "<line class=\"chunk start\" data-chunk=\"" + std::to_string(k + 1) + "\" data-start=\"" +
                    Number(block.ChunkStarts[k], 3) + "\" x1=\"" + Number(from, 2) + "\" y1=\"" + Number(barTop - 3) +
                    "\" x2=\"" + Number(from, 2) + "\" y2=\"" + Number(barBottom + 3) +
                    "\" stroke=\"#000\" stroke-width=\"0.6\"/>\n";
        }
        const std::string number = block.Number > 0 ? std::to_string(block.Number) : "?";
        const double centre = x + width / 2;
        const double labelWidth = TextWidth(number, kSmallFont);
        if (const std::optional<std::size_t> row = numberRows.Place(centre - labelWidth / 2, centre + labelWidth / 2)) {
            numbers += Text(centre, barBottom + 4 + kSmallFont + static_cast<double>(*row) * numberRowHeight,
                            kSmallFont, number, "middle", "number");
        }
    }
    body += numbers;
    body += "</g>\n";

    // The time axis in m:ss.
    const double axis = barBottom + 8 + static_cast<double>(kBlockLabelRows) * numberRowHeight;
    body += "<g class=\"time\">\n";
    body += Line(kLeft, axis, kRight, axis, "stroke=\"#888\"");
    const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const double step = TickStep(seconds, kPlotWidth, TextWidth(MinutesSeconds(seconds), kSmallFont), steps);
    for (double tick = 0; tick <= seconds + 1e-9; tick += step) {
        const double x = xOf(tick);
        body += Line(x, axis, x, axis + 5, "stroke=\"#888\"");
        body += Text(x, axis + 5 + kSmallFont, kSmallFont, MinutesSeconds(tick), "middle", "time");
    }
    body += Text(kRight, axis + 5 + kSmallFont + numberRowHeight, kSmallFont, "time (m:ss)", "end", "heading");
    body += "</g>\n";

    double bottom = 0;
    body += Histogram(timeline, axis + 5 + kSmallFont + 2 * numberRowHeight + 10, bottom);

    const double height = std::ceil(bottom + 10);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth, 0) + "\" height=\"" +
           Number(height, 0) + "\" viewBox=\"0 0 " + Number(kWidth, 0) + " " + Number(height, 0) + "\">\n" +
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body + "</svg>\n";
}

}  // namespace zoka

/*
 * Builds one SVG text from a finished recovery: a histogram of its cycle lengths on top and, below
 * it, a strip of waveform for each of the first failed blocks. RecoveryPlot chooses the blocks and
 * works out the page height before drawing, then appends the groups that Histogram and Strip
 * return. The histogram uses counts already held in the recovery, while the strips read samples
 * again through the caller's reader. Positions are pixels with y growing downwards, and small
 * helpers format the numbers and escape the texts.
 */
#include "cli/recovery_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zoka::cli {

namespace {

constexpr int kWidth = 900;
constexpr int kMargin = 50;
constexpr int kPlotWidth = kWidth - 2 * kMargin;
constexpr int kHistogramTop = 60;
constexpr int kHistogramHeight = 240;
constexpr int kStripHeight = 120;
// Holds the time labels under one strip (16 below its frame) and the title of the next (8 above
// its frame), so it can't shrink much without the two overlapping.
constexpr int kStripGap = 50;
// Bounds the page: with 8 strips it is 360 + 8 * 170 + 10 = 1730 pixels high.
constexpr std::size_t kMaxStrips = 8;
// Signal shown around a failure: before it and after it, in seconds.
constexpr double kStripBefore = 0.004;
constexpr double kStripAfter = 0.012;

// Cycle lengths at Normal speed, in microseconds (18, 30, 22 and 14
// samples at 44100 samples per second).
struct Marker {
    const char* name;
    double microseconds;
};
// The longest, 30e6 / 44100 = 680.3, stays below the 1000 microseconds that Histogram shows at
// least, so each marker falls inside the frame.
constexpr Marker kNormalCycles[] = {
    {"one", 14e6 / 44100}, {"lead", 18e6 / 44100}, {"zero", 22e6 / 44100}, {"sync", 30e6 / 44100}};

std::string Number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One pass over the input, so the "&" of a replacement is not escaped again.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Escapes `text` itself, so callers pass it raw; escaping it beforehand would show the entities.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) +
           "</text>\n";
}

// `style` goes in as it stands: it must be complete, well-formed attributes.
std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y2) +
           "\" " + style + "/>\n";
}

std::string Histogram(const CycleHistogram& histogram) {
    std::string svg = "<g class=\"histogram\">\n";
    svg += Text(kMargin, kHistogramTop - 10, "Cycle lengths (microseconds), counts on a log scale");
    std::size_t last = 0;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        if (histogram[i] > 0) last = i;
        most = std::max(most, histogram[i]);
    }
    // At least the Normal sync cycle, at most every bin.
    const double span = std::max((static_cast<double>(last) + 10) * kHistogramBinMicroseconds, 1000.0);
    const double scale = kPlotWidth / span;
    const double bottom = kHistogramTop + kHistogramHeight;
    svg += "<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(kHistogramTop) + "\" width=\"" + Number(kPlotWidth) +
           "\" height=\"" + Number(kHistogramHeight) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    // With no cycles counted this is log10(1) = 0; the `most > 0` in the loop below keeps it from
    // being a divisor.
    const double logMost = std::log10(1.0 + static_cast<double>(most));
    for (std::size_t i = 0; i < histogram.size() && most > 0; ++i) {
        if (histogram[i] == 0) continue;
        const double x = kMargin + static_cast<double>(i) * kHistogramBinMicroseconds * scale;
        if (x >= kMargin + kPlotWidth) break;
        // The 1 added keeps a count of 1 visible, as log10(1) alone would give no height. With a
        // highest count of 999, a bin of 9 gets 240 * 1 / 3 = 80 pixels and a bin of 999 the full
        // 240.
        const double height = kHistogramHeight * std::log10(1.0 + static_cast<double>(histogram[i])) / logMost;
        svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(bottom - height) + "\" width=\"" +
               Number(std::max(1.0, kHistogramBinMicroseconds * scale)) + "\" height=\"" + Number(height) +
               "\" fill=\"#36c\"><title>" + Number(static_cast<double>(i) * kHistogramBinMicroseconds, 0) +
               " us: " + std::to_string(histogram[i]) + "</title></rect>\n";
    }
    for (double tick = 0; tick <= span; tick += 100) {
        const double x = kMargin + tick * scale;
        svg += Line(x, bottom, x, bottom + 5, "stroke=\"#888\"");
        svg += Text(x, bottom + 18, Number(tick, 0), "middle");
    }
    for (const Marker& marker : kNormalCycles) {
        const double x = kMargin + marker.microseconds * scale;
        svg += Line(x, kHistogramTop, x, bottom, "stroke=\"#c33\" stroke-dasharray=\"4 3\"");
        svg += Text(x + 3, kHistogramTop + 14, std::string(marker.name) + " (Normal)");
    }
    svg += "</g>\n";
    return svg;
}

// `top` is the upper edge of the frame, with the title above it and the times below; `number` is
// used for the title alone.
std::string Strip(const RecoveredBlock& block, std::size_t number, WaveReader& reader, double top) {
    const WaveLayout& layout = reader.Layout();
    const double rate = layout.SampleRate;
    const double failure = block.FirstFailureSeconds;
    // A failure in the first 4 ms starts the strip at 0 instead of before the recording. The strip
    // still covers 16 ms, and the failure line moves left to match.
    const double from = std::max(0.0, failure - kStripBefore);
    const auto first = static_cast<std::uint64_t>(from * rate);
    // Rounded down: at 44100 samples per second, 0.016 s gives 705 samples.
    const auto count = static_cast<std::size_t>((kStripBefore + kStripAfter) * rate);
    std::vector<float> left(count), right(count);
    // Near the end of the recording `got` can be less than `count`; the loops below stop at `got`.
    const std::size_t got = reader.Read(first, left, right);
    const std::vector<float>& samples = block.Channel == 1 && layout.Channels == 2 ? right : left;

    std::string svg = "<g class=\"strip\">\n";
    svg += Text(kMargin, top - 8,
                "Block " + std::to_string(number) + " (" + (block.Channel == 1 ? "right" : "left") +
                    " channel): first bad chunk at " + Number(failure, 4) + " s");
    svg += "<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(top) + "\" width=\"" + Number(kPlotWidth) +
           "\" height=\"" + Number(kStripHeight) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    const double middle = top + kStripHeight / 2.0;
    svg += Line(kMargin, middle, kMargin + kPlotWidth, middle, "stroke=\"#ccc\"");
    // Each strip is scaled to its own loudest sample, so heights can't be compared between strips.
    // The tiny start value keeps silence from dividing by zero.
    float peak = 1e-6F;
    for (std::size_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(samples[i]));
    if (got > 1) {
        svg += "<polyline fill=\"none\" stroke=\"#222\" stroke-width=\"1\" points=\"";
        for (std::size_t i = 0; i < got; ++i) {
            // Divided by `count`, not `got`, so a short read leaves the right side empty and the
            // time axis stays true.
            const double x = kMargin + kPlotWidth * static_cast<double>(i) / static_cast<double>(count - 1);
            // Subtracted because y grows downwards. The loudest sample reaches 56 pixels from the
            // middle, 4 short of the frame.
            const double y = middle - (kStripHeight / 2.0 - 4) * samples[i] / peak;
            svg += Number(x) + "," + Number(y) + " ";
        }
        svg += "\"/>\n";
    }
    // Usually 50 + 800 * 0.004 / 0.016 = 250; for a failure at 0.001 s, where `from` is 0, it is
    // 100.
    const double x = kMargin + kPlotWidth * (failure - from) / (kStripBefore + kStripAfter);
    svg += Line(x, top, x, top + kStripHeight, "stroke=\"#c33\"");
    svg += Text(kMargin, top + kStripHeight + 16, Number(from, 4) + " s");
    svg +=
        Text(kMargin + kPlotWidth, top + kStripHeight + 16, Number(from + kStripBefore + kStripAfter, 4) + " s", "end");
    svg += "</g>\n";
    return svg;
}

}  // namespace

std::string RecoveryPlot(const Recovery& recovery, WaveReader& reader, const std::string& title) {
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < recovery.Tape.Blocks.size() && failed.size() < kMaxStrips; ++i) {
        // The strips show the first take's recording.
        if (!recovery.Tape.Blocks[i].Good() && recovery.Tape.Blocks[i].Take == 0) failed.push_back(i);
    }
    const double stripsTop = kHistogramTop + kHistogramHeight + 60;
    // Needed now because the opening tag carries it. It must agree with the steps of `top` in the
    // loop at the end, or strips are cut off.
    const double height = stripsTop + static_cast<double>(failed.size()) * (kStripHeight + kStripGap) + 10;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
                      Number(height, 0) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += Text(kMargin, 24, title);
    svg += Histogram(recovery.Tape.Histogram);
    double top = stripsTop;
    for (const std::size_t i : failed) {
        // Without a valid reader the strip is left out but its room stays, as the height has
        // already counted it.
        if (reader.Valid()) svg += Strip(recovery.Tape.Blocks[i], i + 1, reader, top);
        top += kStripHeight + kStripGap;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace zoka::cli

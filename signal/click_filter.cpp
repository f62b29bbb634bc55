#include "signal/click_filter.h"

#include <bit>
#include <cmath>

namespace zoka::robust {

namespace {

// The longest impulse taken for a click; a longer rise is a change of level.
constexpr double kLongestClickSeconds = 0.6e-3;
// A sample this far from the centre, in peaks, is above the signal's level.
constexpr float kAboveLevel = 1.75f;
// A click stays above the level for at least this long, for most of the
// samples beside those it flips, and at least this high (in peaks): noise
// peaks rarely do all three.
constexpr double kShortestClickSeconds = 0.08e-3;
constexpr double kLeastDensity = 0.7;
constexpr double kLeastHeight = 0.9;
// A stretch beside the click lower than this (in peaks) was the signal's
// other side, flipped by the click.
constexpr double kFlippedBelow = 0.75;
// The two levels inside a click lie at least this far apart (in peaks).
constexpr double kLeastSpread = 0.25;

}  // namespace

ClickFilter::ClickFilter(double sampleRate)
    : longest_(static_cast<std::int64_t>(std::ceil(kLongestClickSeconds * sampleRate))),
      shortest_(std::max<std::int64_t>(3, static_cast<std::int64_t>(kShortestClickSeconds * sampleRate))),
      delay_(3 * longest_ + 2 * shortest_ + 8) {
    ring_.resize(std::bit_ceil(static_cast<std::size_t>(delay_ + static_cast<std::int64_t>(kStep) + 64)));
    mask_ = static_cast<std::int64_t>(ring_.size()) - 1;
}

void ClickFilter::Take(float x) {
    const std::int64_t i = next_++;
    At(i) = x;
    if (peak_ <= 0) {
        runSign_ = 0;
        firstAbove_ = -1;
        waiting_ = false;
        return;
    }
    const float d = x - centre_;
    const int sign = d > 0 ? 1 : (d < 0 ? -1 : 0);
    const bool above = sign != 0 && static_cast<float>(sign) * d > kAboveLevel * peak_;
    if (waiting_) {
        if (above && sign != waitingStretch_.Sign) {
            waiting_ = false;
        } else if (i >= waitUntil_) {
            Mend(waitingStretch_);
            waiting_ = false;
        }
    }
    if (sign != runSign_) {
        if (runSign_ != 0 && firstAbove_ >= 0 && !waiting_) {
            waitingStretch_ = Stretch{runStart_, i - 1, firstAbove_, lastAbove_, runSign_};
            waiting_ = true;
            waitUntil_ = i + 2 * shortest_;
        }
        runSign_ = sign;
        runStart_ = i;
        firstAbove_ = -1;
    }
    if (above) {
        if (firstAbove_ < 0) firstAbove_ = i;
        lastAbove_ = i;
    }
    // A stretch above the level for longer than a click is no click.
    if (firstAbove_ >= 0 && i - firstAbove_ > 2 * longest_) firstAbove_ = -1;
}

void ClickFilter::Mend(const Stretch& stretch) {
    const std::int64_t a = stretch.First;
    const std::int64_t b = stretch.Last;
    if (b - a + 1 > longest_) return;
    const float sign = static_cast<float>(stretch.Sign);
    // Inside a click the signal is either above the level or flipped (a
    // remainder below the peak); samples at about the peak are the
    // signal's own, among which noise peaks stand.
    double height = 0;
    std::int64_t above = 0, own = 0;
    for (std::int64_t k = a; k <= b; ++k) {
        const double v = sign * (At(k) - centre_);
        if (v > kAboveLevel * peak_) {
            height += v;
            ++above;
        } else if (v >= peak_) {
            ++own;
        }
    }
    if (above < shortest_ || static_cast<double>(above) < kLeastDensity * static_cast<double>(above + own)) return;
    const double click = height / static_cast<double>(above) - peak_;
    if (click < kLeastHeight * peak_) return;
    // Beside the samples above the level: a run of low samples, flipped by
    // the click (after a sample or two where the signal crossed the centre
    // under it, higher than either side), or the signal's own side at its
    // full level. Returns the far end of the flipped run, or `from - step`.
    auto flippedTo = [&](std::int64_t from, std::int64_t end, std::int64_t step) {
        auto low = [&](std::int64_t k) { return sign * (At(k) - centre_) < kFlippedBelow * peak_; };
        // No further than a click is long: the ring holds no more.
        end = step < 0 ? std::max(end, from - longest_) : std::min(end, from + longest_);
        std::int64_t k = from;
        for (int skip = 0; skip < 2 && (k - end) * step <= 0 && !low(k); ++skip) k += step;
        const std::int64_t runStart = k;
        while ((k - end) * step <= 0 && low(k)) k += step;
        if ((k - runStart) * step < 2) return from - step;
        return k - step;
    };
    const std::int64_t from = flippedTo(a - 1, stretch.Start, -1);
    const std::int64_t to = flippedTo(b + 1, stretch.End, 1);
    if (to - from + 1 > longest_ + 4) return;
    // The click's two levels: the signal's own side (clipped, perhaps, so
    // lower than signal and click together) and the flipped other side,
    // more than a peak below it. Each is brought back to its side's peak.
    const double high = height / static_cast<double>(above);
    double lowSum = 0;
    std::int64_t low = 0;
    for (std::int64_t k = from; k <= to; ++k) {
        const double v = sign * (At(k) - centre_);
        if (v < high - peak_) {
            lowSum += v;
            ++low;
        }
    }
    double mid = high - peak_, scale = 1;
    if (low > 0) {
        const double half = std::max((high - lowSum / static_cast<double>(low)) / 2, kLeastSpread * peak_);
        mid = high - half;
        scale = peak_ / half;
    }
    for (std::int64_t k = from; k <= to; ++k) {
        const double v = sign * (At(k) - centre_);
        At(k) = centre_ + static_cast<float>(sign * (v - mid) * scale);
    }
}

}  // namespace zoka::robust

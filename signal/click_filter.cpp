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
constexpr float kFlippedBelow = 0.75f;
// The two levels inside a click lie at least this far apart (in peaks).
constexpr double kLeastSpread = 0.25;
// A plateau lasts at least this long and no longer than a click; its
// samples lie within kPlateauFlat of each other (in peaks), none of them
// as far from the centre as kPlateauTop, and their mean between
// kPlateauLowest and kPlateauHighest. Beside it the signal is at least
// kFlippedBelow from the centre.
constexpr double kShortestPlateauSeconds = 0.15e-3;
constexpr double kPlateauFlat = 0.15;
constexpr float kPlateauTop = 0.9f;
constexpr double kPlateauLowest = 0.2;
constexpr double kPlateauHighest = 0.7;
// Samples where the signal crosses the centre, skipped beside a plateau.
constexpr std::int64_t kCrossingSamples = 2;
// Plateaus are looked for only while the samples at the signal's level
// keep this close to it on average (in peaks): in noise, flat runs are
// chance.
constexpr float kPlateauNoise = 0.06f;
constexpr float kNoiseFollow = 1.0f / 256;

}  // namespace

ClickFilter::ClickFilter(double sampleRate)
    : longest_(static_cast<std::int64_t>(std::ceil(kLongestClickSeconds * sampleRate))),
      shortest_(std::max<std::int64_t>(3, static_cast<std::int64_t>(kShortestClickSeconds * sampleRate))),
      shortestPlateau_(std::max<std::int64_t>(4, static_cast<std::int64_t>(kShortestPlateauSeconds * sampleRate))),
      delay_(3 * longest_ + 2 * shortest_ + 8) {
    ring_.resize(std::bit_ceil(static_cast<std::size_t>(delay_ + static_cast<std::int64_t>(kStep) + 64)));
    mask_ = static_cast<std::int64_t>(ring_.size()) - 1;
}

void ClickFilter::Take(std::span<const float> samples) {
    for (const float x : samples) TakeOne(x);
}

inline void ClickFilter::TakeOne(float x) {
    const std::int64_t i = next_++;
    At(i) = x;
    if (peak_ <= 0) {
        runSign_ = 0;
        firstAbove_ = -1;
        waiting_ = false;
        plateau_.Sign = 0;
        plateauWaitUntil_ = -1;
        return;
    }
    const float d = x - centre_;
    const float v = std::abs(d);
    // How far samples at the level stray from it; a multiply rather than a
    // branch, as in noise either way is as likely.
    const float atLevel = v > kFlippedBelow * peak_ && v < kAboveLevel * peak_ ? 1.0f : 0.0f;
    noise_ += atLevel * kNoiseFollow * (std::abs(v - peak_) - noise_);
    if (plateau_.Sign != 0 || plateauWaitUntil_ >= 0 || (v < kPlateauTop * peak_ && noise_ < kPlateauNoise * peak_)) {
        FollowPlateau(i, d);
    }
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

void ClickFilter::FollowPlateau(std::int64_t i, float distance) {
    if (plateauWaitUntil_ >= 0 && i >= plateauWaitUntil_) {
        if (AtLevelBeside(waitingPlateau_.End + 1, 1)) MendPlateau(waitingPlateau_);
        plateauWaitUntil_ = -1;
    }
    const int sign = distance > 0 ? 1 : (distance < 0 ? -1 : 0);
    const double v = std::abs(static_cast<double>(distance));
    const bool low = sign != 0 && v < kPlateauTop * peak_ && noise_ < kPlateauNoise * peak_;
    if (plateau_.Sign != 0 && low && sign == plateau_.Sign &&
        std::max(plateau_.Highest, v) - std::min(plateau_.Lowest, v) <= kPlateauFlat * peak_) {
        plateau_.End = i;
        plateau_.Sum += v;
        plateau_.Lowest = std::min(plateau_.Lowest, v);
        plateau_.Highest = std::max(plateau_.Highest, v);
        return;
    }
    if (plateau_.Sign != 0) {
        EndPlateau();
        plateau_.Sign = 0;
    }
    if (low) plateau_ = Plateau{i, i, sign, v, v, v};
}

// The run followed so far ended: when it is a plateau with the signal at
// its level before it, it waits for the samples after it.
void ClickFilter::EndPlateau() {
    const Plateau& run = plateau_;
    if (run.Sign == 0 || plateauWaitUntil_ >= 0) return;
    const std::int64_t length = run.End - run.Start + 1;
    if (length < shortestPlateau_ || length > longest_) return;
    const double mean = run.Sum / static_cast<double>(length);
    if (mean < kPlateauLowest * peak_ || mean > kPlateauHighest * peak_) return;
    if (run.Start - kCrossingSamples - 1 < emitted_ || !AtLevelBeside(run.Start - 1, -1)) return;
    waitingPlateau_ = run;
    plateauWaitUntil_ = run.End + kCrossingSamples + 2;
}

// From `from` on, going by `step`: after at most a few samples where the
// signal crosses the centre, a sample at the signal's level on either side.
bool ClickFilter::AtLevelBeside(std::int64_t from, std::int64_t step) {
    for (std::int64_t n = 0; n <= kCrossingSamples; ++n) {
        if (std::abs(At(from + n * step) - centre_) >= kFlippedBelow * peak_) return true;
    }
    return false;
}

// A plateau is the other side, flipped by a click: it goes back there, as
// far beyond the centre as it was from the click's level.
void ClickFilter::MendPlateau(const Plateau& plateau) {
    const double mean = plateau.Sum / static_cast<double>(plateau.End - plateau.Start + 1);
    const auto shift = static_cast<float>(plateau.Sign * (mean + peak_));
    for (std::int64_t k = plateau.Start; k <= plateau.End; ++k) At(k) -= shift;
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

// The robust decoder's front end: a light smoothing filter, two levels that
// follow the signal (each on its own side of the centre line between them),
// and edges where the signal leaves a band around the centre. The time
// between two edges is a half cycle. Very short half cycles are noise
// spikes and are merged with their neighbours.
//
// It also keeps a running sum of the signal less its centre over the latest
// samples, so that later stages can integrate the signal over any stretch
// of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "signal/tape_cycles.h"

namespace zoka::robust {

// Times are in samples from the start of the recording.
struct HalfCycle {
    double Start = 0;
    double Length = 0;
    bool High = false;
};

struct HalfStart {
    double Start = 0;
    bool High = false;
};

// What one edge does: it ends the half cycle before the newest, which is
// passed on, and begins a new one. Edges of a noise spike are merged and
// do neither.
struct EdgeStep {
    double Time = 0;
    std::optional<HalfCycle> Ended;
    std::optional<HalfStart> Begun;
};

class EdgeFinder {
public:
    EdgeFinder(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample);

    // Sets the front end for lead cycles of `leadSamples`.
    void TuneFor(double leadSamples);

    // Reads `samples`. At every edge calls reader.Edge(const EdgeStep&), and
    // when the sample asked for by WakeAt is reached, reader.Wake(). The
    // reader is a concrete class: this loop runs for every sample.
    template <class Reader>
    void Feed(std::span<const float> samples, Reader& reader);

    // The reader wants Wake() once the sample at `time` has been read;
    // kNever for never.
    void WakeAt(double time) {
        if (!(time < 9e18)) {
            wakeIndex_ = std::numeric_limits<std::int64_t>::max();
            return;
        }
        // Rounded up by hand, as in IntegralTo: this runs at every edge.
        wakeIndex_ = static_cast<std::int64_t>(time);
        if (static_cast<double>(wakeIndex_) < time) ++wakeIndex_;
    }

    // The index of the next sample: everything before it has been read.
    double Now() const { return static_cast<double>(index_); }
    double LastEdge() const { return lastEdge_; }
    // The centre line and the peak above it that the levels follow.
    double Centre() const { return 0.5 * (hi_ + lo_); }
    double Peak() const { return 0.5 * (hi_ - lo_); }
    // The newest half cycle, as long as it is so far.
    std::optional<HalfCycle> Pending() const {
        if (!havePending_) return std::nullopt;
        return HalfCycle{pendingStart_, pending_, pendingHigh_};
    }

    // The integral of the signal less its centre from `from` to `to`, over
    // the samples still held, each sample standing for the interval of one
    // sample around it.
    double Integral(double from, double to) const { return IntegralTo(to) - IntegralTo(from); }

private:
    static double CrossingFraction(double before, double after, double threshold) {
        const double span = before - after;
        if (span == 0) return 1.0;
        return std::clamp((before - threshold) / span, 0.0, 1.0);
    }

    double IntegralTo(double time) const;
    EdgeStep TakeEdge(double time, bool endsHigh);

    const DecoderSettings settings_;
    double smooth_ = 1, track_ = 0, leak_ = 0, hysteresis_ = 0, glitch_ = 0;
    double y_ = 0, hi_ = 0, lo_ = 0;
    double crossing_ = -1;  // of the centre line since the last edge; -1 for none
    double sum_ = 0;        // of the signal less its centre, so far
    bool high_ = false;
    std::int64_t index_;  // of the next sample
    double lastEdge_;
    double pending_ = 0, pendingStart_ = 0;
    bool pendingHigh_ = false;
    bool havePending_ = false;
    bool mergeNext_ = false;
    bool shortRun_ = false;     // the newest half ends in two short halves
    std::vector<double> ring_;  // running sum of the signal less its centre, the latest samples
    std::int64_t mask_ = 0;
    std::int64_t wakeIndex_ = std::numeric_limits<std::int64_t>::max();
};

template <class Reader>
void EdgeFinder::Feed(std::span<const float> samples, Reader& reader) {
    double y = y_, hi = hi_, lo = lo_, crossing = crossing_, sum = sum_;
    bool high = high_;
    std::int64_t index = index_;
    // The settings in locals: a store into the ring could otherwise alias
    // them, and they would be loaded again for every sample. The reader may
    // tune the front end, and reads the levels, at every call.
    double smooth = smooth_, track = track_, leak = leak_, hysteresis = hysteresis_;
    double* const ring = ring_.data();
    const std::int64_t mask = mask_;
    std::int64_t wake = wakeIndex_;
    auto beforeCall = [&](std::int64_t next) {
        index_ = next;
        hi_ = hi;
        lo_ = lo;
    };
    auto afterCall = [&] {
        smooth = smooth_;
        track = track_;
        leak = leak_;
        hysteresis = hysteresis_;
        wake = wakeIndex_;
    };
    for (const float x : samples) {
        const double previous = y;
        y += smooth * (static_cast<double>(x) - y);
        // Each level follows the signal only on its own side of the
        // centre line, so the centre holds still while the signal
        // crosses it.
        double centre = 0.5 * (hi + lo);
        if (high) {
            if (y > centre) hi += track * (y - hi);
            lo += leak * (hi - lo);
        } else {
            if (y < centre) lo += track * (y - lo);
            hi += leak * (lo - hi);
        }
        centre = 0.5 * (hi + lo);
        sum += y - centre;
        ring[index & mask] = sum;
        // The edge is where the signal last crossed the centre before it
        // left the band: noise that delays leaving the band does not
        // move the edge.
        const double band = hysteresis * 0.5 * (hi - lo);
        const auto before = static_cast<double>(index - 1);
        if (high) {
            if (y < centre && previous >= centre) crossing = before + CrossingFraction(previous, y, centre);
            if (y < centre - band) {
                high = false;
                beforeCall(index + 1);
                reader.Edge(
                    TakeEdge(crossing >= 0 ? crossing : before + CrossingFraction(previous, y, centre - band), true));
                afterCall();
                crossing = -1;
            }
        } else {
            if (y > centre && previous <= centre) crossing = before + CrossingFraction(previous, y, centre);
            if (y > centre + band) {
                high = true;
                beforeCall(index + 1);
                reader.Edge(
                    TakeEdge(crossing >= 0 ? crossing : before + CrossingFraction(previous, y, centre + band), false));
                afterCall();
                crossing = -1;
            }
        }
        ++index;
        if (index >= wake) {
            beforeCall(index);
            reader.Wake();
            afterCall();
        }
    }
    y_ = y;
    hi_ = hi;
    lo_ = lo;
    crossing_ = crossing;
    sum_ = sum;
    high_ = high;
    index_ = index;
}

// Inline: the bit decider integrates three stretches a cycle.
inline double EdgeFinder::IntegralTo(double time) const {
    const double now = Now();
    const auto latest = static_cast<std::int64_t>(now) - 1;
    if (time >= static_cast<double>(latest) + 0.5) return ring_[static_cast<std::size_t>(latest & mask_)];
    const double oldest = now - static_cast<double>(ring_.size()) + 2;
    const double at = std::max(time, oldest);
    // Rounded down by hand: std::floor is a library call on plain x86-64.
    auto n = static_cast<std::int64_t>(at + 0.5);
    if (static_cast<double>(n) > at + 0.5) --n;
    const double before = ring_[static_cast<std::size_t>((n - 1) & mask_)];
    const double sample = ring_[static_cast<std::size_t>(n & mask_)] - before;
    return before + (at - (static_cast<double>(n) - 0.5)) * sample;
}

// A very short half cycle is a noise spike: it joins the halves on both
// sides of it.
inline EdgeStep EdgeFinder::TakeEdge(double time, bool endsHigh) {
    EdgeStep step;
    step.Time = time;
    const double length = time - lastEdge_;
    lastEdge_ = time;
    if (havePending_) {
        if (mergeNext_) {
            pending_ += length;
            mergeNext_ = false;
            shortRun_ = length < glitch_;
            return step;
        }
        // A spike is short between two longer halves. Short halves in a
        // row are a tone faster than the one the front end is set for (a
        // lead-in after a slower tone): merged, they would all vanish into
        // one endless half.
        if (length < glitch_ && !shortRun_) {
            pending_ += length;
            mergeNext_ = true;
            return step;
        }
        step.Ended = HalfCycle{pendingStart_, pending_, pendingHigh_};
    }
    shortRun_ = false;
    pendingStart_ = time - length;
    pending_ = length;
    pendingHigh_ = endsHigh;
    havePending_ = true;
    step.Begun = HalfStart{pendingStart_, pendingHigh_};
    return step;
}

}  // namespace zoka::robust

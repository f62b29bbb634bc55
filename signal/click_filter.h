// Takes clicks out of the signal before its edges are found. A click (dust,
// a crackle) adds a short impulse of one sign, well above the signal's own
// level, for a fraction of a millisecond: where the tape signal is on the
// impulse's side it stands out above the level, where it is on the other
// side the impulse flips it. The filter holds the signal back a little,
// finds the stretch above the level, and takes the impulse off it and off
// the flipped parts beside it, so that no cycle starts, ends or flips there.
// Where the impulse covers little or nothing of the signal's own side (a
// click inside a long half cycle on the other side, or at its ends), what
// shows is a short flat plateau well below the level, with the signal at
// its level before and after: it is moved back to the other side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zoka::robust {

class ClickFilter {
public:
    explicit ClickFilter(double sampleRate);

    // The signal's centre line and its peak above it, as the front end
    // follows them; a peak of 0 lets every sample through as it is.
    void SetLevels(double centre, double peak) {
        centre_ = static_cast<float>(centre);
        peak_ = static_cast<float>(peak);
    }

    // Takes `samples` in and hands the samples that can no longer change to
    // out(std::span<const float>), in order, a fixed delay behind.
    template <class Out>
    void Feed(std::span<const float> samples, Out&& out);
    // Hands out the samples still held.
    template <class Out>
    void Flush(Out&& out);

    // Samples taken in between two calls of SetLevels, so that the levels
    // stay fresh.
    static constexpr std::size_t kStep = 256;

private:
    // A stretch on one side of the centre with samples above the level.
    struct Stretch {
        std::int64_t Start = 0, End = 0;   // the stretch
        std::int64_t First = 0, Last = 0;  // its samples above the level
        int Sign = 0;
    };

    // A flat run of samples on one side, well below the level.
    struct Plateau {
        std::int64_t Start = 0, End = 0;
        int Sign = 0;  // 0: none
        double Sum = 0, Lowest = 0, Highest = 0;
    };

    void Take(std::span<const float> samples);
    void TakeOne(float x);
    void Mend(const Stretch& stretch);
    void FollowPlateau(std::int64_t i, float distance);
    void EndPlateau();
    bool AtLevelBeside(std::int64_t from, std::int64_t step);
    void MendPlateau(const Plateau& plateau);
    float& At(std::int64_t i) { return ring_[static_cast<std::size_t>(i & mask_)]; }
    template <class Out>
    void Emit(std::int64_t upTo, Out& out);

    std::int64_t longest_;   // samples of the longest click
    std::int64_t shortest_;  // and of the shortest
    std::int64_t shortestPlateau_;
    std::int64_t delay_;
    std::vector<float> ring_;
    std::int64_t mask_ = 0;
    std::int64_t next_ = 0;     // index of the next sample taken in
    std::int64_t emitted_ = 0;  // samples handed out
    float centre_ = 0, peak_ = 0;
    int runSign_ = 0;  // of the stretch on one side of the centre being followed
    std::int64_t runStart_ = 0;
    std::int64_t firstAbove_ = -1, lastAbove_ = -1;  // samples above the level in it
    // A stretch that ended waits to be mended until the other side has shown
    // it keeps to its level: a click is on one side only, a jump of the
    // level (the end of a dropout) on both.
    bool waiting_ = false;
    Stretch waitingStretch_;
    std::int64_t waitUntil_ = 0;
    // The plateau being followed, and one that ended and waits for the
    // samples after it.
    Plateau plateau_;
    Plateau waitingPlateau_;
    std::int64_t plateauWaitUntil_ = -1;  // -1: none waits
    float noise_ = 0;                     // how far samples at the level stray from it, on average
};

template <class Out>
void ClickFilter::Emit(std::int64_t upTo, Out& out) {
    while (emitted_ < upTo) {
        const auto at = static_cast<std::size_t>(emitted_ & mask_);
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(upTo - emitted_, static_cast<std::int64_t>(ring_.size() - at)));
        out(std::span<const float>(ring_.data() + at, count));
        emitted_ += static_cast<std::int64_t>(count);
    }
}

template <class Out>
void ClickFilter::Feed(std::span<const float> samples, Out&& out) {
    // The ring holds kStep samples beyond the delay.
    for (std::size_t at = 0; at < samples.size(); at += kStep) {
        Take(samples.subspan(at, std::min(kStep, samples.size() - at)));
        if (next_ - delay_ > emitted_) Emit(next_ - delay_, out);
    }
}

template <class Out>
void ClickFilter::Flush(Out&& out) {
    // A stretch still waiting has not shown the other side: left as it is.
    waiting_ = false;
    plateau_.Sign = 0;
    plateauWaitUntil_ = -1;
    runSign_ = 0;
    firstAbove_ = -1;
    Emit(next_, out);
}

}  // namespace zoka::robust

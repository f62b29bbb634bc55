/*
 * Follows a running tape and turns samples and positions into the counter, the block, the meter
 * lights and warnings. A run begins with StartPlayback or StartRecording; each Advance then moves
 * the position, feeds LevelMeter and returns new report lines, and Current gathers the state into
 * a view. TapeMap finds blocks from their start positions, either given or searched for in a
 * signal. Starting a run or ejecting resets position, map and meter together.
 */
#include "deck/core/tape_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zoka {

int CounterSeconds(std::int64_t samples, std::int32_t rate) {
    if (samples <= 0 || rate <= 0) return 0;
    // Rolls over like a three-digit counter: 1234 seconds show as 234.
    return static_cast<int>((samples / rate) % 1000);
}

std::string CounterText(int seconds) {
    char text[8];
    // The remainder of a negative number is negative, so 1000 is added and the remainder taken
    // again: -1 gives "999".
    std::snprintf(text, sizeof text, "%03d", ((seconds % 1000) + 1000) % 1000);
    return text;
}

TapeMap::TapeMap(std::vector<std::int64_t> starts, std::int64_t total, std::int32_t rate)
    : starts_(std::move(starts)), total_(total), rate_(rate) {}

TapeMap TapeMap::OfSignal(std::span<const std::uint8_t> signal, std::int64_t gap, std::int32_t rate) {
    // The empty map has no blocks: BlockAt gives 0 and Where an empty text.
    if (signal.empty()) return {};
    std::vector<std::int64_t> starts{0};
    const auto total = static_cast<std::int64_t>(signal.size());
    const auto at = [&](std::int64_t n) { return signal[static_cast<std::size_t>(n)]; };
    // Any run of `gap` equal samples holds a whole window of half a gap
    // that starts at a multiple of half a gap, and in the signal's cycles a
    // window is seen not to be flat within a cycle: a long tape is mapped
    // without visiting most of its samples.
    const std::int64_t step = std::max<std::int64_t>(1, gap / 2);
    std::int64_t runEnd = 0;
    for (std::int64_t window = 0; window + step <= total; window += step) {
        // This window starts inside a run already measured; looking again would add the same block
        // twice.
        if (window < runEnd) continue;
        const std::uint8_t value = at(window);
        std::int64_t n = window + 1;
        while (n < window + step && at(n) == value) ++n;
        if (n < window + step) continue;
        // A flat window is only a hint. The run is followed both ways to its true ends, and its
        // first sample becomes the block's start, so a gap belongs to the block after it.
        std::int64_t runStart = window;
        while (runStart > 0 && at(runStart - 1) == value) --runStart;
        runEnd = window + step;
        while (runEnd < total && at(runEnd) == value) ++runEnd;
        // The first block has no gap: a flat start is part of it.
        if (runEnd - runStart >= gap && runStart > 0) starts.push_back(runStart);
    }
    return TapeMap(std::move(starts), total, rate);
}

int TapeMap::BlockAt(std::int64_t position) const {
    if (starts_.empty()) return 0;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    // Counts the starts at or before the position: with starts 0, 500 and 900, position 500 is in
    // block 2. A position before the first start still gives 1.
    return std::max(1, static_cast<int>(after - starts_.begin()));
}

std::string TapeMap::Where(std::int64_t position) const {
    if (starts_.empty()) return {};
    // Positions before the start count as 0, and those past the end leave 0 seconds.
    const std::int64_t left = std::max<std::int64_t>(0, total_ - std::max<std::int64_t>(0, position));
    // Rounded up: "0:00 left" only once the signal is through.
    const std::int64_t seconds = (left + rate_ - 1) / rate_;
    char text[64];
    std::snprintf(text, sizeof text, "Block %d of %d, %lld:%02lld left", BlockAt(position), Blocks(),
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

void LevelMeter::Feed(std::span<const std::uint8_t> samples) {
    const std::int64_t silentRun = kSilentSeconds * rate_;
    for (const std::uint8_t sample : samples) {
        const int distance = std::abs(int{sample} - 128);
        peak_ = std::max(peak_, distance);
        // One louder sample starts the silence count again. The count stops at its limit, so it
        // can't overflow in a long silence.
        if (distance > kSilenceLimit) {
            silentSamples_ = 0;
        } else if (silentSamples_ < silentRun) {
            ++silentSamples_;
        }
        if (sample == 0 || sample == 255) {
            // Only repeats of the same extreme make a run: 0 followed by 255 starts again at 1.
            // The run outlasts the call, so one split between two pieces is still found.
            clipRun_ = sample == clipValue_ ? clipRun_ + 1 : 1;
            clipValue_ = sample;
            if (clipRun_ >= kClippedRun) {
                clippedNow_ = true;
                clipped_ = true;
            }
        } else {
            clipRun_ = 0;
            // No sample is -1, so the next extreme begins a new run.
            clipValue_ = -1;
        }
    }
}

LevelMeter::Reading LevelMeter::TakeReading() {
    // Sample 0 lies 128 from the middle and gives exactly 1.0; 255 lies 127 away and gives a
    // little less.
    Reading reading{std::min(1.0, peak_ / 128.0), clippedNow_};
    peak_ = 0;
    clippedNow_ = false;
    return reading;
}

bool LevelMeter::TakeClippingWarning() {
    // Given once until Rearm, however often the input clips.
    if (!clipped_ || clipWarned_) return false;
    clipWarned_ = true;
    return true;
}

bool LevelMeter::TakeSilenceWarning() {
    if (silenceWarned_ || silentSamples_ < kSilentSeconds * rate_) return false;
    silenceWarned_ = true;
    return true;
}

void LevelMeter::Rearm() {
    peak_ = 0;
    clippedNow_ = false;
    clipRun_ = 0;
    clipValue_ = -1;
    silentSamples_ = 0;
    clipped_ = false;
    clipWarned_ = false;
    silenceWarned_ = false;
}

int LitSegments(const LevelMeter::Reading& reading, int segments) {
    if (reading.Clipped) return segments;
    // Also keeps 0 from the logarithm below.
    if (reading.Peak <= 0) return 0;
    // The top light is kept for clipping.
    const double decibels = 20 * std::log10(reading.Peak);
    // Each light stands for 3 dB. With 11 segments a peak of 0.5 is about -6.02 dB, and (-6.02 +
    // 30) / 3 rounds up to 8 lights; a full peak gives 10.
    const int lit = static_cast<int>(std::ceil((decibels + 3.0 * (segments - 1)) / 3.0));
    return std::clamp(lit, 0, segments - 1);
}

void LiveTape::StartPlayback(TapeMap map, std::int64_t from) {
    Begin(Run::Playing, std::move(map));
    // Must follow Begin, which sets both positions to 0.
    from_ = std::max<std::int64_t>(0, from);
    position_ = from_;
}

void LiveTape::StartRecording() { Begin(Run::Recording, {}); }

void LiveTape::Begin(Run run, TapeMap map) {
    gaps_ = 0;
    map_ = std::move(map);
    run_ = run;
    turning_ = run != Run::None;
    position_ = 0;
    from_ = 0;
    block_ = 0;
    Darken();
    meter_.Rearm();
}

void LiveTape::Hold() {
    // The run, its position and its map stay, so Resume goes on where the tape stopped.
    turning_ = false;
    Darken();
}

void LiveTape::Resume() {
    if (run_ != Run::None) turning_ = true;
}

void LiveTape::Eject() { Begin(Run::None, {}); }

std::vector<std::string> LiveTape::Advance(std::span<const std::uint8_t> samples, std::int64_t position) {
    std::vector<std::string> lines;
    if (run_ == Run::None) return lines;
    // A run's tape only moves forward: a device that reads a little less
    // while it pauses does not wind it back.
    position_ = std::max(position_, from_ + position);
    meter_.Feed(samples);
    TakeReading();
    if (run_ == Run::Playing) {
        const int block = map_.BlockAt(position_);
        // `block_` is 0 at the start of a run, so the first block is announced too. If one call
        // passes several blocks, only the one reached gets a line.
        if (block != block_ && block != 0) {
            block_ = block;
            lines.push_back(".." + map_.Where(position_));
        }
        return lines;
    }
    if (meter_.TakeClippingWarning()) lines.emplace_back("..Input clipping: lower the input level");
    if (meter_.TakeSilenceWarning()) lines.emplace_back("..Input silent: check the cable and the input");
    return lines;
}

void LiveTape::TakeReading() {
    // `recent_` is a ring: the newest reading replaces the oldest, and the highest peak and any
    // clipping stay shown until they drop out of it.
    recent_[next_] = meter_.TakeReading();
    next_ = (next_ + 1) % recent_.size();
    shown_ = {};
    for (const LevelMeter::Reading& reading : recent_) {
        shown_.Peak = std::max(shown_.Peak, reading.Peak);
        shown_.Clipped = shown_.Clipped || reading.Clipped;
    }
}

void LiveTape::Darken() {
    recent_.fill({});
    next_ = 0;
    shown_ = {};
}

std::string LiveTape::Gap(std::int64_t played) {
    ++gaps_;
    // Worked out from `played`, not `position_`, so the line names the place of the gap even if
    // the run has moved on.
    const std::int64_t position = from_ + played;
    const std::int64_t seconds = std::max<std::int64_t>(0, position) / rate_;
    // A map without blocks gives 0, which is raised to 1.
    const int block = std::max(1, map_.BlockAt(position));
    char text[160];
    std::snprintf(text, sizeof text, "..Playback gap at %lld:%02lld, in block %d: play the tape again from block %d",
                  static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60), block, block);
    return text;
}

LiveTape::View LiveTape::Current() const {
    View view;
    view.Kind = run_;
    view.Counter = CounterSeconds(position_, rate_);
    view.Turning = turning_;
    // A held tape shows no lights, and its counter stays.
    view.Lit = turning_ ? LitSegments(shown_, kSegments) : 0;
    view.Clipping = turning_ && shown_.Clipped;
    if (run_ == Run::Playing) {
        view.Where = map_.Where(position_);
    } else if (run_ == Run::Recording) {
        const std::int64_t seconds = position_ / rate_;
        char text[48];
        std::snprintf(text, sizeof text, "Recording, %lld:%02lld so far", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
        view.Where = text;
    }
    return view;
}

}  // namespace zoka

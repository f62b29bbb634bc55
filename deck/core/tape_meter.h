// What the top of the deck shows while the tape runs, without its widgets:
// the counter, where the tape is among its blocks, the level meter and its
// warnings about the input. The deck feeds it the samples played or
// recorded and paints what it says.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zoka {

inline constexpr std::int32_t kMeterRate = 44100;

// Whole seconds of signal as the counter shows them: 000 to 999, turning
// over like a tape counter.
int CounterSeconds(std::int64_t samples, std::int32_t rate = kMeterRate);
std::string CounterText(int seconds);

// Where each block of a played signal starts, the gap before it included.
class TapeMap {
public:
    TapeMap() = default;
    // `starts` ascending, the first at 0; `total` samples in the signal.
    TapeMap(std::vector<std::int64_t> starts, std::int64_t total, std::int32_t rate = kMeterRate);

    // The blocks of a signal the encoder built: the first starts with the
    // signal, every other one with a gap of at least `gap` equal samples.
    static TapeMap OfSignal(std::span<const std::uint8_t> signal, std::int64_t gap, std::int32_t rate = kMeterRate);

    int Blocks() const { return static_cast<int>(starts_.size()); }
    // Where block `block` (1 for the first) starts, its gap included.
    std::int64_t Start(int block) const { return starts_.at(static_cast<std::size_t>(block - 1)); }
    // The block under way at `position` (1 for the first), 0 when there is
    // no block.
    int BlockAt(std::int64_t position) const;
    // "Block 5 of 31, 3:12 left"; empty when there is no block.
    std::string Where(std::int64_t position) const;

private:
    std::vector<std::int64_t> starts_;
    std::int64_t total_ = 0;
    std::int32_t rate_ = kMeterRate;
};

// The level of 8-bit unsigned samples (centre 128) as a meter shows it:
// the peak since the last reading, and the two things a user must hear
// about while recording: clipping, and an input that stays silent.
class LevelMeter {
public:
    // The input is near silence while no sample strays further than this
    // from the centre: the hiss of a sound card's 8-bit input.
    static constexpr int kSilenceLimit = 2;
    // Silence this long is worth a warning.
    static constexpr std::int64_t kSilentSeconds = 10;
    // A clipped input holds the end of the scale for several samples; a
    // loud one may touch it once.
    static constexpr int kClippedRun = 3;

    explicit LevelMeter(std::int32_t rate = kMeterRate) : rate_(rate) {}

    void Feed(std::span<const std::uint8_t> samples);

    struct Reading {
        double Peak = 0;  // 0 for silence to 1 for full scale
        bool Clipped = false;
    };
    // The peak and clipping since the last reading.
    Reading TakeReading();

    // True once, the first time the input clipped since Rearm.
    bool TakeClippingWarning();
    // True once, the first time the input stayed near silence for
    // kSilentSeconds since Rearm.
    bool TakeSilenceWarning();
    // A new run: warnings may come again, the silence is counted anew.
    void Rearm();

private:
    std::int32_t rate_;
    int peak_ = 0;
    bool clippedNow_ = false;
    int clipRun_ = 0;
    int clipValue_ = -1;
    std::int64_t silentSamples_ = 0;
    bool clipped_ = false;
    bool clipWarned_ = false;
    bool silenceWarned_ = false;
};

// Lit segments of a meter of `segments` lights for a peak: 3 dB a light,
// the top one at full scale; a clipped input lights every one.
int LitSegments(const LevelMeter::Reading& reading, int segments);

// The live display of one run after another: the counter and the tooltip
// of where the tape is, the meter, whether the reels turn, and the lines
// the output box gets on the way.
class LiveTape {
public:
    enum class Run { None, Playing, Recording };

    struct View {
        int Counter = 0;
        int Lit = 0;  // lights of the level meter, as LitSegments
        bool Clipping = false;
        bool Turning = false;
        Run Kind = Run::None;
        std::string Where;  // the counter's tooltip
    };

    // Lights of the meter the deck paints, apart from its power light.
    static constexpr int kSegments = 11;
    // The meter shows the highest of this many readings, 400 ms at the
    // deck's twenty a second: a played signal arrives in pieces of uneven
    // length, some readings get only a few samples or none, and the meter
    // must not flicker with them. It falls back once a level is this many
    // readings old; clipping shows at once, like any higher peak.
    static constexpr int kHoldReadings = 8;

    explicit LiveTape(std::int32_t rate = kMeterRate) : rate_(rate), meter_(rate) {}

    // A playback of `map`'s signal from sample `from` on (0 for its start):
    // the counter runs from there, and the positions the run reaches count
    // from its first sample played.
    void StartPlayback(TapeMap map, std::int64_t from = 0);
    // A new recording: the counter back to 000, the warnings armed again.
    void StartRecording();
    // Paused or resumed: the counter holds, the reels stop or go on.
    void Hold();
    void Resume();
    // The run ended: the counter holds its value.
    void Stop() { Hold(); }
    // No tape: the counter back to 000, the meter dark.
    void Eject();

    // The run has reached `position` samples from its first; `samples` are
    // those played or recorded since the last call. Returns the lines for the output box.
    std::vector<std::string> Advance(std::span<const std::uint8_t> samples, std::int64_t position);
    // The played sound broke off `played` samples into the run: the line
    // that says where on the tape, and which block to play again.
    std::string Gap(std::int64_t played);
    // The run so far played with no break.
    bool Clean() const { return gaps_ == 0; }

    View Current() const;

private:
    std::int32_t rate_;
    LevelMeter meter_;
    TapeMap map_;
    Run run_ = Run::None;
    bool turning_ = false;
    std::int64_t position_ = 0;
    std::int64_t from_ = 0;  // where in the map's signal the run started
    int block_ = 0;
    int gaps_ = 0;
    // The latest readings, oldest overwritten first; what the meter shows
    // is their highest.
    std::array<LevelMeter::Reading, kHoldReadings> recent_{};
    std::size_t next_ = 0;
    LevelMeter::Reading shown_;

    // A run of `run` from the start of `map` (none for a recording, or no
    // tape): the counter at 000, the meter dark, the warnings armed again.
    void Begin(Run run, TapeMap map);
    void TakeReading();
    void Darken();
};

}  // namespace zoka

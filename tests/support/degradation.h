// Makes recordings the way a sound card would deliver them from a worn
// cassette or a computer's tape output: from the encoder's signal of a tape
// file (or the computer's own fast rate), a WAV file image with the tape's
// speed errors, the playback head's response, the channel's filters, level,
// gain control, offset, clicks, noise and hum, at any rate and sample
// format. Everything random comes from the seed, so a case is the same
// every run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "signal/encoder.h"
#include "support/temp_tree.h"

namespace zoka::test {

enum class SampleFormat { Unsigned8, Signed16, Signed24, Signed32, Float32 };

// The tape's signal before any damage: runs of the high (+1) or low (-1)
// level, in seconds.
struct SignalRun {
    double Seconds = 0;
    double Level = 0;
};
using TapeSignal = std::vector<SignalRun>;

// White noise has the same power at every frequency; pink noise falls by
// 3 dB an octave (from about 10 Hz at 44100 samples per second), so most of
// its power lies below the tape's tones.
enum class NoiseColour { White, Pink };

// What happens to one channel, in this order: level and polarity, dropouts,
// clicks and crackle, gain pumping, hum and noise, AC coupling, DC offset,
// clipping. A level above 1 is a hot recording: the clipping cuts it at
// full scale.
struct ChannelDamage {
    double Level = 0.5;  // peak of the tape signal, as a fraction of full scale
    bool Invert = false;
    std::vector<std::pair<double, double>> Dropouts;  // seconds [from, to) where the tape signal falls
    double DropoutLevel = 0;                          // to this fraction of its level
    double ClicksPerSecond = 0;                       // impulses at random times, of either sign,
    double ClickLevel = 1.5;                          // this many times Level high,
    double ClickSeconds = 0.4e-3;                     // this long
    // Crackle: bursts at random times, each a cluster of short impulses of
    // random sign and height (up to CrackleLevel times Level).
    double CracklesPerSecond = 0;
    double CrackleSeconds = 0.02;  // how long a burst lasts
    double CrackleDensity = 1500;  // impulses a second inside a burst
    double CrackleLevel = 1.0;
    double PumpLowest = 1.0;                          // an automatic gain control breathing between 1 and this gain
    double PumpHz = 1.5;
    double Hum = 0;                    // 50 Hz hum with its third harmonic, peak relative to Level
    std::optional<double> NoiseSnrDb;  // noise, signal-to-noise ratio of the square wave
    NoiseColour Noise = NoiseColour::White;
    double HighPassHz = 0;             // first-order AC coupling; 0 for none
    double Offset = 0;                 // DC offset, as a fraction of full scale
    double Clip = 1.0;                 // the signal is cut at +-Clip of full scale
};

struct Damage {
    // The tape: the same for both channels.
    double Speed = 1.0;  // 1.25 plays a quarter fast, 0.8 a fifth slow
    double Wobble = 0;   // peak deviation of a slow sinusoidal speed wobble
    double WobbleHz = 0.7;
    double Flutter = 0;  // peak deviation of a fast speed flutter on top of the wobble
    double FlutterHz = 9;
    double Duty = 0.5;          // the share of each cycle at the high level
    double HeadHighPassHz = 0;  // the playback head: second-order Butterworth high-pass; 0 for none
    double LowPassHz = 0;       // second-order Butterworth low-pass; 0 for none
    // The channels: `Right` makes a stereo file.
    ChannelDamage Left;
    std::optional<ChannelDamage> Right;
    // The file.
    std::uint32_t Rate = 44100;
    SampleFormat Format = SampleFormat::Signed16;
    std::uint32_t Seed = 1;
};

// The samples the encoder writes for `tapeFile` at `speed` (8-bit, 44100
// samples per second, without the WAV header). Runs the real encoder.
Bytes EncodedSignal(const Bytes& tapeFile, TapeSpeed speed);

// The computer's own fast rate, which the encoder does not write: bit
// cycles of 344 us (a one) and 504 us (a zero); lead-in, sync, gaps and end
// mark as the encoder writes them at Normal speed.
TapeSignal FastRateSignal(const Bytes& tapeFile);

// The runs of the encoder's 8-bit samples at 44100 samples per second.
TapeSignal SignalOfSamples(std::span<const std::uint8_t> encoded);

// A WAV file image of `encoded` (the encoder's 8-bit samples) as recorded
// through `damage`.
Bytes MakeRecording(std::span<const std::uint8_t> encoded, const Damage& damage);
Bytes MakeRecording(const TapeSignal& signal, const Damage& damage);

// Two takes of one tape, each with a dropout of `seconds` every `every`
// seconds, the second take's dropouts half way between the first's.
std::pair<Bytes, Bytes> TakesWithDropouts(const TapeSignal& signal, Damage damage, double every, double seconds);

// A WAV file image holding `left` (and `right` for stereo) in `format`.
Bytes WaveFileOf(std::span<const double> left, std::span<const double> right, std::uint32_t rate, SampleFormat format);

const char* FormatName(SampleFormat format);

}  // namespace zoka::test

/*
 * Makes wave files of damaged tape recordings for tests. A tape is first held as runs of constant
 * level with their lengths in seconds, made from encoded samples or straight from a tape file.
 * MakeRecording plays these runs once at the output rate, with speed errors and head filters, then
 * records the result separately for each channel with that channel's noise, clicks and dropouts,
 * and packs the samples into a wave file. Both channels therefore share the same speed errors but
 * not the same random damage. The random numbers all derive from the seed in the damage, so a test
 * can repeat a recording.
 */
#include "support/degradation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>

#include "format/tape_format.h"
#include "signal/encoder.h"

namespace zoka::test {

namespace {

// Turns the encoder's sample counts into seconds; the rate of the finished recording is a separate
// choice.
constexpr double kEncoderRate = 44100.0;
constexpr double kEncoderCentre = 127.5;  // between the levels 151 and 104
// Maps the two levels to plus and minus one: (151 - 127.5) / 23.5 is 1 and (104 - 127.5) / 23.5 is
// -1.
constexpr double kEncoderSwing = 23.5;

// A second-order filter in direct form I: y = b0 x + b1 x' + b2 x'' - a1 y' - a2 y'',
// where x' and x'' are the two inputs before x, y' and y'' the two outputs before y.
class Biquad {
public:
    // There is no A0: the coefficients must already be divided by it, which Norm does below.
    struct Coefficients {
        double B0, B1, B2, A1, A2;
    };
    explicit Biquad(const Coefficients& c) : c_(c) {}
    double Process(double x) {
        const double y = c_.B0 * x + c_.B1 * x1_ + c_.B2 * x2_ - c_.A1 * y1_ - c_.A2 * y2_;
        // The older value is moved first; the other way round both places would hold the newest
        // sample.
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    Coefficients c_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Second-order Butterworth filters by the bilinear transform: the low-pass
// and the high-pass share their poles and differ in their zeros.
struct ButterworthPoles {
    double K;     // the cutoff, prewarped
    double Norm;  // scales every coefficient so that a0 is 1
    double A1, A2;
};

// The cutoff must lie below half the rate, where the tangent grows without bound. For 11025 Hz at
// 44100, K is tan(pi / 4) = 1, Norm is 1 / 3.414 = 0.293, A1 is 0 and A2 is 0.586 * 0.293 = 0.172.
ButterworthPoles PolesAt(double cutoff, double rate) {
    const double k = std::tan(std::numbers::pi * cutoff / rate);
    const double norm = 1 / (1 + std::numbers::sqrt2 * k + k * k);
    return {k, norm, 2 * (k * k - 1) * norm, (1 - std::numbers::sqrt2 * k + k * k) * norm};
}

Biquad ButterworthLowPass(double cutoff, double rate) {
    const ButterworthPoles p = PolesAt(cutoff, rate);
    // Gives a gain of 1 at zero frequency. With K = 1, b0 is 0.293, the three inputs' weights add
    // up to 1.172, and so do 1, A1 and A2.
    const double b0 = p.K * p.K * p.Norm;
    return Biquad({b0, 2 * b0, b0, p.A1, p.A2});
}

Biquad ButterworthHighPass(double cutoff, double rate) {
    const ButterworthPoles p = PolesAt(cutoff, rate);
    // The three weights add up to zero, so a constant level dies away.
    return Biquad({p.Norm, -2 * p.Norm, p.Norm, p.A1, p.A2});
}

// The cycles with `duty` of each at the high level: a high run followed by
// a low one, both as short as cycles are, is one cycle.
TapeSignal WithDuty(TapeSignal signal, double duty) {
    // A run longer than 2 ms is not taken for half a cycle and keeps its length.
    constexpr double kLongestHalf = 2e-3;
    for (std::size_t i = 0; i + 1 < signal.size(); ++i) {
        SignalRun& high = signal[i];
        SignalRun& low = signal[i + 1];
        if (high.Level <= 0 || low.Level >= 0 || high.Seconds > kLongestHalf || low.Seconds > kLongestHalf) continue;
        const double cycle = high.Seconds + low.Seconds;
        high.Seconds = duty * cycle;
        // The low run gets what is left of the cycle, so the cycle's length and the start of
        // everything after it do not move. With a duty of 0.6, halves of 0.25 ms each become 0.3
        // and 0.2 ms.
        low.Seconds = cycle - high.Seconds;
        // Steps over the low run just changed, so the next pair starts at the following high run.
        ++i;
    }
    return signal;
}

// The tape signal (+-1) at the output rate, with the tape's speed errors
// and the head's filters. Each output sample is the mean of the signal over
// the sample's own interval, as an integrating converter sees it: an edge
// between two samples leaves a value between the levels, so its timing
// survives any rate.
std::vector<double> PlayTape(const TapeSignal& runs, const Damage& damage) {
    std::vector<double> out;
    if (runs.empty()) return out;
    // A duty of 0.5 leaves the runs as they came; it does not force uneven halves to be equal.
    const TapeSignal signal = damage.Duty != 0.5 ? WithDuty(runs, damage.Duty) : runs;
    // Time and integral of the signal at the start of each run.
    std::vector<double> times(signal.size() + 1, 0.0);
    // With running integrals, the mean over any stretch is a difference of two values divided by
    // the stretch's length, however many edges lie inside it.
    std::vector<double> integral(signal.size() + 1, 0.0);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        times[i + 1] = times[i] + signal[i].Seconds;
        integral[i + 1] = integral[i] + signal[i].Seconds * signal[i].Level;
    }
    const double length = times.back();
    // The positions asked for only grow: a cursor finds their runs.
    std::size_t run = 0;
    // Both ends of an interval are asked for in one expression, in an order the language leaves
    // open, so the cursor must be able to step back as well as forward. Positions off the tape are
    // clamped, and so add nothing to the integral.
    auto integralAt = [&](double x) {
        x = std::clamp(x, 0.0, length);
        while (run + 1 < signal.size() && times[run + 1] <= x) ++run;
        while (run > 0 && times[run] > x) --run;
        return integral[run] + (x - times[run]) * signal[run].Level;
    };
    const double wobbleRadians = 2 * std::numbers::pi * damage.WobbleHz;
    const double flutterRadians = 2 * std::numbers::pi * damage.FlutterHz;
    // Position on the tape, in seconds of its signal, at time t: the
    // integral of the speed.
    auto positionAt = [&](double t) {
        double position = damage.Speed * t;
        if (damage.Wobble != 0) {
            // The integral of a speed of Speed * (1 + Wobble * sin(w t)), chosen to be 0 at time
            // 0. A wobble other than zero needs a frequency other than zero, as the division
            // shows; flutter works the same way.
            position += damage.Speed * damage.Wobble * (1 - std::cos(wobbleRadians * t)) / wobbleRadians;
        }
        if (damage.Flutter != 0) {
            position += damage.Speed * damage.Flutter * (1 - std::cos(flutterRadians * t)) / flutterRadians;
        }
        return position;
    };
    out.reserve(static_cast<std::size_t>(length / damage.Speed * damage.Rate) + 2);
    // Sample k covers the time from k - 0.5 to k + 0.5 sample periods, so the first interval
    // begins before the tape. Its first half adds nothing: at steady speed, a tape starting at
    // level 1 gives 0.5 as its first sample.
    double from = positionAt(-0.5 / damage.Rate);
    for (std::size_t k = 0;; ++k) {
        const double to = positionAt((static_cast<double>(k) + 0.5) / damage.Rate);
        // This is the one way out of the loop, so the speed must be positive. A last interval that
        // reaches past the end is dropped.
        if (to > length) break;
        out.push_back(to > from ? (integralAt(to) - integralAt(from)) / (to - from) : 0.0);
        // Each interval starts where the last one ended, so no part of the signal is skipped or
        // counted twice.
        from = to;
    }
    if (damage.HeadHighPassHz > 0) {
        Biquad filter = ButterworthHighPass(damage.HeadHighPassHz, damage.Rate);
        for (double& x : out) x = filter.Process(x);
    }
    if (damage.LowPassHz > 0) {
        Biquad filter = ButterworthLowPass(damage.LowPassHz, damage.Rate);
        for (double& x : out) x = filter.Process(x);
    }
    return out;
}

// Times at which clicks begin: a Poisson process of `perSecond`.
std::vector<double> ClickTimes(double perSecond, double seconds, std::uint32_t seed) {
    std::vector<double> times;
    if (perSecond <= 0) return times;
    std::mt19937 random(seed ^ 0x5eed);
    std::exponential_distribution<double> gap(perSecond);
    // The gaps average 1 / perSecond, for example 0.25 s at 4 clicks a second. The times come out
    // in ascending order, which the cursor in RecordChannel relies on.
    for (double t = gap(random); t < seconds; t += gap(random)) times.push_back(t);
    return times;
}

// Normally distributed numbers of mean 0 and deviation 1, quickly: xoshiro256+
// seeded by splitmix64, and the polar method, which gives two numbers for
// each logarithm.
class Gauss {
public:
    explicit Gauss(std::uint64_t seed) {
        // Spreads the seed over all four words, so that neighbouring seeds, such as those of the
        // left and right channels, start from very different states.
        for (std::uint64_t& word : state_) {
            seed += 0x9e3779b97f4a7c15u;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            word = z ^ (z >> 31);
        }
    }
    double operator()() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        double u = 0, v = 0, s = 0;
        // Draws points in a square until one falls inside the unit circle, which about 79 in 100
        // do. The centre is refused too, because its logarithm does not exist.
        do {
            u = 2 * Uniform() - 1;
            v = 2 * Uniform() - 1;
            s = u * u + v * v;
        } while (s >= 1 || s == 0);
        const double scale = std::sqrt(-2 * std::log(s) / s);
        spare_ = v * scale;
        hasSpare_ = true;
        return u * scale;
    }

private:
    // The upper 53 bits fill a double's precision and give a number from 0 up to but not including
    // 1. The lowest bits of this generator are its weakest and are shifted out.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    std::uint64_t Next() {
        const std::uint64_t result = state_[0] + state_[3];
        // Taken before state_[1] changes; the step below needs the old value.
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = (state_[3] << 45) | (state_[3] >> 19);
        return result;
    }
    std::uint64_t state_[4]{};
    double spare_ = 0;
    bool hasSpare_ = false;
};

// Pink noise of unit RMS: white noise through Paul Kellet's sum of six
// first-order low-passes, which follows 1/f within 0.05 dB over most of the
// band.
std::vector<double> PinkNoise(std::size_t count, std::uint32_t seed) {
    std::vector<double> noise(count);
    if (count == 0) return noise;
    Gauss gauss(seed ^ 0x9196);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double sum = 0, squares = 0;
    for (double& x : noise) {
        const double white = gauss();
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        x = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        // Set after x is formed, so this term reaches the output one sample late, as the filter's
        // design asks.
        b6 = white * 0.115926;
        sum += x;
        squares += x * x;
    }
    const double mean = sum / static_cast<double>(count);
    // The floor avoids a division by zero when all values are equal: a single sample has no spread
    // and comes out as 0.
    const double rms = std::sqrt(std::max(squares / static_cast<double>(count) - mean * mean, 1e-30));
    for (double& x : noise) x = (x - mean) / rms;
    return noise;
}

// The crackle of a channel `count` samples long, relative to its level.
std::vector<double> Crackle(const ChannelDamage& damage, std::size_t count, std::uint32_t rate, std::uint32_t seed) {
    std::vector<double> crackle;
    // An empty result means no crackle, and RecordChannel tests for just that.
    if (damage.CracklesPerSecond <= 0) return crackle;
    crackle.assign(count, 0.0);
    // Each use of the seed is mixed with its own constant, so that crackle, bursts, clicks and
    // noise do not run through the same numbers.
    std::mt19937 random(seed ^ 0xc7ac);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::exponential_distribution<double> impulseGap(damage.CrackleDensity);
    const double seconds = static_cast<double>(count) / rate;
    for (const double burst : ClickTimes(damage.CracklesPerSecond, seconds, seed ^ 0xb425)) {
        // Inside a burst the impulses follow each other at random, CrackleDensity a second on
        // average, until the burst or the channel ends.
        for (double t = burst + impulseGap(random); t < burst + damage.CrackleSeconds && t < seconds;
             t += impulseGap(random)) {
            // A random sign and a size between 0.2 and 1 times CrackleLevel.
            const double height = (uniform(random) < 0.5 ? -1 : 1) * (0.2 + 0.8 * uniform(random)) *
                                  damage.CrackleLevel;
            // One sample to 0.2 ms long.
            const auto first = static_cast<std::size_t>(t * rate);
            const auto length = 1 + static_cast<std::size_t>(uniform(random) * 0.2e-3 * rate);
            // Impulses that overlap add up, and one near the end is cut at the channel's last
            // sample.
            for (std::size_t k = first; k < std::min(count, first + length); ++k) crackle[k] += height;
        }
    }
    return crackle;
}

// The order of the steps in the loop decides what affects what. Dropouts weaken the tape signal
// alone, pumping also scales clicks and crackle, and hum and noise come after both. The offset
// follows the high-pass, which would otherwise remove it, and clipping comes last so that it
// limits the sum.
std::vector<double> RecordChannel(std::span<const double> tape, const ChannelDamage& damage, std::uint32_t rate,
                                  std::uint32_t seed) {
    std::vector<double> out(tape.size());
    std::mt19937 random(seed);
    Gauss gauss(seed);
    // Without a ratio there is no noise. A level of 0.5 at 20 dB gives 0.5 / 10 = 0.05.
    const double sigma = damage.NoiseSnrDb ? damage.Level / std::pow(10.0, *damage.NoiseSnrDb / 20) : 0.0;
    const std::vector<double> pink =
        sigma > 0 && damage.Noise == NoiseColour::Pink ? PinkNoise(tape.size(), seed) : std::vector<double>{};
    const std::vector<double> crackle = Crackle(damage, tape.size(), rate, seed);
    const double humPhase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
    // The hum's phase turns by one sample's step each sample.
    std::complex<double> hum = std::polar(1.0, humPhase);
    // Fifty turns a second: at 44100 the phase comes round every 882 samples.
    const std::complex<double> humStep = std::polar(1.0, 2 * std::numbers::pi * 50 / rate);
    // First-order high-pass: y = a * (y' + x - x').
    const double coupling = damage.HighPassHz > 0 ? 1 / (1 + 2 * std::numbers::pi * damage.HighPassHz / rate) : 1.0;
    double previousIn = 0, previousOut = 0;
    const std::vector<double> clicks =
        ClickTimes(damage.ClicksPerSecond, static_cast<double>(tape.size()) / rate, seed);
    std::size_t click = 0;
    std::bernoulli_distribution clickSign(0.5);
    double clickHeight = 0;
    const double pumpRadians = 2 * std::numbers::pi * damage.PumpHz;
    // The dropouts in the order they begin; those under way.
    std::vector<std::pair<double, double>> dropouts = damage.Dropouts;
    // The loop takes dropouts from the front as their time comes, so they must be in order of
    // their start. The sort works on a copy, since the damage is const.
    std::sort(dropouts.begin(), dropouts.end());
    std::vector<std::pair<double, double>> activeDropouts;
    std::size_t nextDropout = 0;
    for (std::size_t k = 0; k < tape.size(); ++k) {
        const double t = static_cast<double>(k) / rate;
        double x = tape[k] * damage.Level * (damage.Invert ? -1 : 1);
        while (nextDropout < dropouts.size() && dropouts[nextDropout].first <= t) {
            activeDropouts.push_back(dropouts[nextDropout++]);
        }
        // The end is exclusive: a dropout from 1.0 to 1.5 no longer affects the sample at 1.5.
        std::erase_if(activeDropouts, [t](const std::pair<double, double>& d) { return d.second <= t; });
        // Dropouts that overlap multiply: two at a level of 0.1 leave 0.01 of the signal.
        for (std::size_t d = 0; d < activeDropouts.size(); ++d) x *= damage.DropoutLevel;
        while (click < clicks.size() && clicks[click] + damage.ClickSeconds <= t) ++click;
        if (click < clicks.size() && clicks[click] <= t) {
            // A height of zero means that no sign has been drawn yet, so a click keeps one sign
            // for its whole length. Clicks that run into each other share it, since it is cleared
            // only at a sample between clicks.
            if (clickHeight == 0) clickHeight = (clickSign(random) ? 1 : -1) * damage.ClickLevel * damage.Level;
            x += clickHeight;
        } else {
            clickHeight = 0;
        }
        if (!crackle.empty()) x += crackle[k] * damage.Level;
        if (damage.PumpLowest != 1.0) {
            // The gain swings between 1 and PumpLowest, starting at 1. With 0.6 it is 0.6 + 0.4 *
            // 0.5 * 2 = 1 at the top and 0.6 at the bottom.
            x *= damage.PumpLowest + (1 - damage.PumpLowest) * 0.5 * (1 + std::cos(pumpRadians * t));
        }
        if (damage.Hum != 0) {
            // sin(3w) = 3 sin(w) - 4 sin(w)^3
            const double sine = hum.imag();
            // The hum is a sine with 0.3 of its third harmonic; dividing by 1.3 keeps the sum
            // within Hum * Level.
            x += damage.Hum * damage.Level * (sine + 0.3 * (3 * sine - 4 * sine * sine * sine)) / 1.3;
            hum *= humStep;
            // Rounding slowly changes the length of the turning number, so it is brought back to 1
            // from time to time.
            if (k % 4096 == 0) hum /= std::abs(hum);
        }
        // Pink noise is made in advance because its scaling needs the whole channel; white noise
        // can be drawn sample by sample.
        if (sigma > 0) x += sigma * (pink.empty() ? gauss() : pink[k]);
        if (damage.HighPassHz > 0) {
            const double y = coupling * (previousOut + x - previousIn);
            previousIn = x;
            previousOut = y;
            x = y;
        }
        x += damage.Offset;
        out[k] = std::clamp(x, -damage.Clip, damage.Clip);
    }
    return out;
}

// The low byte goes first, as wave files want it: 44100 is 0xAC44 and is stored as 44 AC.
void Put16(Bytes& file, std::size_t at, std::uint16_t value) {
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t BytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::Unsigned8: return 1;
        case SampleFormat::Signed16: return 2;
        case SampleFormat::Signed24: return 3;
        case SampleFormat::Signed32:
        case SampleFormat::Float32: break;
    }
    return 4;
}

void PutSample(std::uint8_t* at, double value, SampleFormat format) {
    const double v = std::clamp(value, -1.0, 1.0);
    auto integer = [&](double scale, int bytes) {
        // The positive side ends one step early, as two's complement does: in 16 bits, 1.0 becomes
        // 32767 and -1.0 becomes -32768.
        const auto n = static_cast<std::int64_t>(std::clamp(std::round(v * scale), -scale, scale - 1));
        for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
    };
    switch (format) {
        case SampleFormat::Unsigned8:
            // Eight-bit samples are unsigned with silence at 128. Full scale up would be 256 and
            // is held at 255; full scale down is 0.
            at[0] = static_cast<std::uint8_t>(std::clamp(std::round(v * 128 + 128), 0.0, 255.0));
            break;
        case SampleFormat::Signed16: integer(32768.0, 2); break;
        case SampleFormat::Signed24: integer(8388608.0, 3); break;
        case SampleFormat::Signed32: integer(2147483648.0, 4); break;
        case SampleFormat::Float32: {
            // Takes the value as given, not the clamped one, so a float file keeps peaks beyond 1.
            const auto f = static_cast<float>(value);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
            break;
        }
    }
}

}  // namespace

const char* FormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Unsigned8: return "8-bit";
        case SampleFormat::Signed16: return "16-bit";
        case SampleFormat::Signed24: return "24-bit";
        case SampleFormat::Signed32: return "32-bit";
        case SampleFormat::Float32: break;
    }
    return "float";
}

// Gives the encoder's own 8-bit samples, which SignalOfSamples can turn into runs. Blocks are
// numbered from 1, and EncodeBlock is told whether others came before.
Bytes EncodedSignal(const Bytes& tapeFile, TapeSpeed speed) {
    const TapeFormat tape = TapeFormat::Parse(tapeFile);
    const CycleLengths lengths = CycleLengthsFor(speed);
    Bytes signal;
    Bytes block;
    for (std::int32_t n = 1; n <= tape.BlockCount(); ++n) {
        EncodeBlock(tape.Block(n), n > 1, lengths, block);
        signal.insert(signal.end(), block.begin(), block.end());
    }
    return signal;
}

Bytes WaveFileOf(std::span<const double> left, std::span<const double> right, std::uint32_t rate, SampleFormat format) {
    const std::size_t channels = right.empty() ? 1 : 2;
    // With two channels the longer one is cut to the length of the shorter; an empty right channel
    // means a mono file.
    const std::size_t frames = right.empty() ? left.size() : std::min(left.size(), right.size());
    const std::size_t sampleBytes = BytesPerSample(format);
    const std::size_t frameBytes = channels * sampleBytes;
    Bytes file(44 + frames * frameBytes);
    std::memcpy(file.data(), "RIFF", 4);
    // The size leaves out the first 8 bytes. With 1000 frames of 16-bit stereo the data takes 4000
    // bytes, the file 4044, and this field holds 4036.
    Put32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    Put32(file, 16, 16);
    // 3 marks floating-point samples and 1 plain integers.
    Put16(file, 20, format == SampleFormat::Float32 ? 3 : 1);
    Put16(file, 22, static_cast<std::uint16_t>(channels));
    Put32(file, 24, rate);
    Put32(file, 28, static_cast<std::uint32_t>(rate * frameBytes));
    Put16(file, 32, static_cast<std::uint16_t>(frameBytes));
    Put16(file, 34, static_cast<std::uint16_t>(8 * sampleBytes));
    std::memcpy(file.data() + 36, "data", 4);
    Put32(file, 40, static_cast<std::uint32_t>(frames * frameBytes));
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t* frame = file.data() + 44 + i * frameBytes;
        PutSample(frame, left[i], format);
        if (channels == 2) PutSample(frame + sampleBytes, right[i], format);
    }
    return file;
}

TapeSignal SignalOfSamples(std::span<const std::uint8_t> encoded) {
    TapeSignal signal;
    std::size_t runStart = 0;
    // Goes one past the last sample so that the final run is closed as well; empty input gives no
    // runs. Three samples of 151 and two of 104 become 3/44100 s at 1 and 2/44100 s at -1.
    for (std::size_t i = 1; i <= encoded.size(); ++i) {
        if (i < encoded.size() && encoded[i] == encoded[runStart]) continue;
        signal.push_back(
            {static_cast<double>(i - runStart) / kEncoderRate, (encoded[runStart] - kEncoderCentre) / kEncoderSwing});
        runStart = i;
    }
    return signal;
}

// Builds the runs directly in seconds because the bit cycles here are not whole samples: at 44100,
// 344 and 504 microseconds are about 15.17 and 22.23 samples. Gaps, leads and syncs keep their
// normal lengths.
TapeSignal FastRateSignal(const Bytes& tapeFile) {
    const TapeFormat tape = TapeFormat::Parse(tapeFile);
    const CycleLengths normal = CycleLengthsFor(TapeSpeed::Normal);
    TapeSignal signal;
    auto level = [&](double seconds, double value) {
        // Equal levels are joined, so the high gap and the first high half after it form a single
        // run. WithDuty depends on high and low runs following each other.
        if (!signal.empty() && signal.back().Level == value) {
            signal.back().Seconds += seconds;
        } else {
            signal.push_back({seconds, value});
        }
    };
    auto cycle = [&](double seconds) {
        level(seconds / 2, 1.0);
        level(seconds / 2, -1.0);
    };
    const double sample = 1 / kEncoderRate;
    for (std::int32_t n = 1; n <= tape.BlockCount(); ++n) {
        if (n > 1) level(kGapSamples * sample, 1.0);
        for (std::int32_t i = 0; i < kLeadCycles; ++i) cycle(normal.Lead * sample);
        cycle(normal.Sync * sample);
        for (const std::uint8_t byte : tape.Block(n)) {
            // Bits go out lowest first, short cycles for ones and long for zeros: the byte 0x01 is
            // one short cycle and then seven long ones.
            for (int bit = 0; bit < 8; ++bit) cycle((byte >> bit) & 1 ? 344e-6 : 504e-6);
        }
        for (std::int32_t i = 0; i < kEndLeadCycles; ++i) cycle(normal.Lead * sample);
        level(normal.Lead / 2 * sample, 1.0);
        level((normal.Sync - normal.Sync / 2) * sample, -1.0);
    }
    return signal;
}

Bytes MakeRecording(std::span<const std::uint8_t> encoded, const Damage& damage) {
    return MakeRecording(SignalOfSamples(encoded), damage);
}

// Makes two takes of one tape whose dropouts fall in different places, so that what one take lost
// the other still has. With every = 4 and seconds = 1, the first loses 1 to 2 and 5 to 6, the
// second 3 to 4 and 7 to 8. They stay apart at steady speed while seconds is less than half of
// every.
std::pair<Bytes, Bytes> TakesWithDropouts(const TapeSignal& signal, Damage damage, double every, double seconds) {
    double length = 0;
    for (const SignalRun& run : signal) length += run.Seconds;
    // Dropouts are placed in recording time, so the tape's length is divided by the slowest speed
    // the wobble reaches.
    length /= damage.Speed * (1 - std::abs(damage.Wobble));
    std::pair<Bytes, Bytes> takes;
    for (const double first : {every / 4, every * 3 / 4}) {
        damage.Left.Dropouts.clear();
        for (double t = first; t < length; t += every) damage.Left.Dropouts.emplace_back(t, t + seconds);
        (first < every / 2 ? takes.first : takes.second) = MakeRecording(signal, damage);
        // Gives the second take random damage of its own; the damage is a copy, so the caller's
        // seed and dropouts stay as they were.
        ++damage.Seed;
    }
    return takes;
}

Bytes MakeRecording(const TapeSignal& signal, const Damage& damage) {
    const std::vector<double> tape = PlayTape(signal, damage);
    // Doubling the seed keeps channels and takes apart: seed 3 uses 6 and 7, seed 4 uses 8 and 9.
    const std::vector<double> left = RecordChannel(tape, damage.Left, damage.Rate, damage.Seed * 2);
    std::vector<double> right;
    if (damage.Right) right = RecordChannel(tape, *damage.Right, damage.Rate, damage.Seed * 2 + 1);
    return WaveFileOf(left, right, damage.Rate, damage.Format);
}

}  // namespace zoka::test

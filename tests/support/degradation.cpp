#include "support/degradation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "format/tape_format.h"
#include "signal/encoder.h"

namespace zoka::test {

namespace {

constexpr double kEncoderRate = 44100.0;
constexpr double kEncoderCentre = 127.5;  // between the levels 151 and 104
constexpr double kEncoderSwing = 23.5;

// Second-order Butterworth low-pass (bilinear transform).
class LowPass {
public:
    LowPass(double cutoff, double rate) {
        const double k = std::tan(std::numbers::pi * cutoff / rate);
        const double norm = 1 / (1 + std::numbers::sqrt2 * k + k * k);
        b0_ = k * k * norm;
        b1_ = 2 * b0_;
        b2_ = b0_;
        a1_ = 2 * (k * k - 1) * norm;
        a2_ = (1 - std::numbers::sqrt2 * k + k * k) * norm;
    }
    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The tape signal (+-1) at the output rate, with the tape's speed errors
// and its low-pass. Each output sample is the mean of the encoder's signal
// (held between its samples) over the sample's own interval, as an
// integrating converter sees it: an edge between two samples leaves a value
// between the levels, so its timing survives any rate.
std::vector<double> PlayTape(std::span<const std::uint8_t> encoded, const Damage& damage) {
    std::vector<double> out;
    if (encoded.empty()) return out;
    // Integral of the held signal from 0 to each sample boundary.
    std::vector<double> integral(encoded.size() + 1, 0.0);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        integral[i + 1] = integral[i] + (encoded[i] - kEncoderCentre) / kEncoderSwing;
    }
    const double length = static_cast<double>(encoded.size());
    auto integralAt = [&](double x) {
        x = std::clamp(x, 0.0, length);
        const auto i = std::min(static_cast<std::size_t>(x), encoded.size() - 1);
        return integral[i] + (x - static_cast<double>(i)) * (integral[i + 1] - integral[i]);
    };
    const double wobbleRadians = 2 * std::numbers::pi * damage.WobbleHz;
    // Position in the encoder's samples at time t: the integral of the speed.
    auto positionAt = [&](double t) {
        double position = kEncoderRate * damage.Speed * t;
        if (damage.Wobble != 0) {
            position += kEncoderRate * damage.Speed * damage.Wobble * (1 - std::cos(wobbleRadians * t)) / wobbleRadians;
        }
        return position;
    };
    out.reserve(static_cast<std::size_t>(length / (kEncoderRate * damage.Speed / damage.Rate)) + 2);
    double from = positionAt(-0.5 / damage.Rate);
    for (std::size_t k = 0;; ++k) {
        const double to = positionAt((static_cast<double>(k) + 0.5) / damage.Rate);
        if (to > length) break;
        out.push_back(to > from ? (integralAt(to) - integralAt(from)) / (to - from) : 0.0);
        from = to;
    }
    if (damage.LowPassHz > 0) {
        LowPass filter(damage.LowPassHz, damage.Rate);
        for (double& x : out) x = filter(x);
    }
    return out;
}

std::vector<double> RecordChannel(std::span<const double> tape, const ChannelDamage& damage, std::uint32_t rate,
                                  std::uint32_t seed) {
    std::vector<double> out(tape.size());
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double sigma = damage.NoiseSnrDb ? damage.Level / std::pow(10.0, *damage.NoiseSnrDb / 20) : 0.0;
    const double humPhase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(random);
    // First-order high-pass: y = a * (y' + x - x').
    const double coupling = damage.HighPassHz > 0 ? 1 / (1 + 2 * std::numbers::pi * damage.HighPassHz / rate) : 1.0;
    double previousIn = 0, previousOut = 0;
    for (std::size_t k = 0; k < tape.size(); ++k) {
        const double t = static_cast<double>(k) / rate;
        double x = tape[k] * damage.Level * (damage.Invert ? -1 : 1);
        for (const auto& [from, to] : damage.Dropouts) {
            if (t >= from && t < to) x = 0;
        }
        if (damage.Hum != 0) {
            const double w = 2 * std::numbers::pi * 50 * t + humPhase;
            x += damage.Hum * damage.Level * (std::sin(w) + 0.3 * std::sin(3 * w)) / 1.3;
        }
        if (sigma > 0) x += sigma * gauss(random);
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
        const auto n = static_cast<std::int64_t>(std::clamp(std::round(v * scale), -scale, scale - 1));
        for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
    };
    switch (format) {
        case SampleFormat::Unsigned8:
            at[0] = static_cast<std::uint8_t>(std::clamp(std::round(v * 128 + 128), 0.0, 255.0));
            break;
        case SampleFormat::Signed16: integer(32768.0, 2); break;
        case SampleFormat::Signed24: integer(8388608.0, 3); break;
        case SampleFormat::Signed32: integer(2147483648.0, 4); break;
        case SampleFormat::Float32: {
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
    const std::size_t frames = right.empty() ? left.size() : std::min(left.size(), right.size());
    const std::size_t sampleBytes = BytesPerSample(format);
    const std::size_t frameBytes = channels * sampleBytes;
    Bytes file(44 + frames * frameBytes);
    std::memcpy(file.data(), "RIFF", 4);
    Put32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    Put32(file, 16, 16);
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

Bytes MakeRecording(std::span<const std::uint8_t> encoded, const Damage& damage) {
    const std::vector<double> tape = PlayTape(encoded, damage);
    const std::vector<double> left = RecordChannel(tape, damage.Left, damage.Rate, damage.Seed * 2);
    std::vector<double> right;
    if (damage.Right) right = RecordChannel(tape, *damage.Right, damage.Rate, damage.Seed * 2 + 1);
    return WaveFileOf(left, right, damage.Rate, damage.Format);
}

}  // namespace zoka::test

#include "signal/edge_finder.h"

#include <bit>
#include <cmath>

namespace zoka::robust {

namespace {

// Front-end time constants, in lead cycles.
constexpr double kLevelTracking = 0.5;  // follows droop, offset and hum
constexpr double kGlitch = 0.12;        // shorter half cycles are noise spikes

double SmoothingFactor(double timeConstantSamples) {
    return timeConstantSamples <= 0 ? 1.0 : 1.0 - std::exp(-1.0 / timeConstantSamples);
}

}  // namespace

EdgeFinder::EdgeFinder(double sampleRate, const DecoderSettings& settings, std::uint64_t firstSample)
    : settings_(settings), index_(static_cast<std::int64_t>(firstSample)), lastEdge_(static_cast<double>(firstSample)) {
    // Room for the samples of the cycle being decided and the edges after
    // it, at the longest lead cycle.
    const double maxLeadHalf = kMaxLeadHalfSeconds * sampleRate;
    ring_.resize(std::bit_ceil(static_cast<std::size_t>(16 * maxLeadHalf) + 64));
    mask_ = static_cast<std::int64_t>(ring_.size()) - 1;
    TuneFor(kShortestLeadSeconds * sampleRate);
}

void EdgeFinder::TuneFor(double leadSamples) {
    smooth_ = SmoothingFactor(settings_.Smoothing * leadSamples);
    track_ = SmoothingFactor(kLevelTracking * leadSamples);
    leak_ = SmoothingFactor(settings_.LevelLeak * leadSamples);
    hysteresis_ = settings_.Hysteresis;
    glitch_ = kGlitch * leadSamples;
}

}  // namespace zoka::robust

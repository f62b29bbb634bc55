// The deck's live display on the longest tape: 31 blocks of 4147 bytes at
// Half speed (45.6 million samples). Mapping its blocks runs once on the
// window's thread as playing starts; the meter reads every sample played
// or recorded, a twentieth of a second at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "deck/core/tape_meter.h"
#include "signal/encoder.h"

namespace {

using namespace zoka;

const std::vector<std::uint8_t>& LongestSignal() {
    static const std::vector<std::uint8_t> signal = [] {
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> piece;
        std::vector<std::uint8_t> block(4147);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37);
        for (int n = 0; n < 31; ++n) {
            EncodeBlock(block, n > 0, CycleLengthsFor(TapeSpeed::Half), piece);
            samples.insert(samples.end(), piece.begin(), piece.end());
        }
        return samples;
    }();
    return signal;
}

void MapTheBlocks(benchmark::State& state) {
    const std::vector<std::uint8_t>& signal = LongestSignal();
    for (auto _ : state) {
        const TapeMap map = TapeMap::OfSignal(signal, kGapSamples);
        benchmark::DoNotOptimize(map.Blocks());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(signal.size()));
}
BENCHMARK(MapTheBlocks)->Unit(benchmark::kMillisecond);

void MeterATwentiethOfASecond(benchmark::State& state) {
    const std::vector<std::uint8_t> piece(LongestSignal().begin(), LongestSignal().begin() + kMeterRate / 20);
    LiveTape live;
    live.StartRecording();
    std::int64_t position = 0;
    for (auto _ : state) {
        position += static_cast<std::int64_t>(piece.size());
        benchmark::DoNotOptimize(live.Advance(piece, position));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(piece.size()));
}
BENCHMARK(MeterATwentiethOfASecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

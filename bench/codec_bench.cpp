// Encoder and decoder throughput on a full tape: 31 blocks of 4147 bytes
// (16 chunks of 256 data bytes each), at each speed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tape/conversion.h"
#include "tape/silent_deck.h"

namespace {

using namespace zoka;

using BenchDeck = SilentRunDeck;

BenchDeck& Bench() {
    static BenchDeck deck;
    static ScopedDeck installed(deck);
    return deck;
}

constexpr int kBlocks = 31;
constexpr int kBlockBytes = 4147;

std::vector<std::uint8_t> FullTapeFile() {
    std::mt19937 random(31);
    TapeHeader header = MakeTapeHeader();
    std::vector<std::uint8_t> file(header.begin(), header.end());
    for (int n = 1; n <= kBlocks; ++n) {
        const std::int32_t end = n * kBlockBytes;
        for (int b = 0; b < 4; ++b) file[4 * n + b] = static_cast<std::uint8_t>(end >> (8 * b));
    }
    for (int i = 0; i < kBlocks * kBlockBytes; ++i) file.push_back(static_cast<std::uint8_t>(random()));
    return file;
}

std::string WriteTape() {
    const std::string path = Bench().Folder + "full.tap";
    const std::vector<std::uint8_t> file = FullTapeFile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    return path;
}

TapeSpeed SpeedOf(const benchmark::State& state) { return static_cast<TapeSpeed>(state.range(0)); }

// Filling samples in memory, block after block, as the encoder does.
void BM_EncodeSignal(benchmark::State& state) {
    Bench().CurrentSpeed = SpeedOf(state);
    Conversion conversion(WriteTape(), "~zokamp.wav", kSampleRate, 1, 1);
    const CycleLengths lengths = CycleLengthsFor(SpeedOf(state));
    conversion.SetSpeed(lengths.Lead, lengths.Sync, lengths.Zero, lengths.One, "");
    std::int64_t samples = 0;
    for (auto _ : state) {
        for (std::int32_t n = 1; n <= kBlocks; ++n) {
            conversion.EncodeBlock(conversion.Tape.Block(n), n > 1);
            benchmark::DoNotOptimize(conversion.Samples.get());
            samples += conversion.DataLength;
            conversion.Samples.reset();
        }
    }
    state.SetBytesProcessed(samples);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// The whole build of the playback file, writes included.
void BM_TapeToWave(benchmark::State& state) {
    Bench().CurrentSpeed = SpeedOf(state);
    const std::string tape = WriteTape();
    std::int64_t samples = 0;
    for (auto _ : state) {
        Conversion conversion(tape, "~zokamp.wav", kSampleRate, 1, 1);
        conversion.TapeToWave();
        samples += static_cast<std::int64_t>(std::filesystem::file_size(Bench().TempDir() + "~zokamp.wav")) - 44;
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// Decoding a recording already in memory (the signal of the full tape).
void BM_WaveToTape(benchmark::State& state) {
    Bench().CurrentSpeed = SpeedOf(state);
    {
        Conversion encode(WriteTape(), "~zokamp.wav", kSampleRate, 1, 1);
        encode.TapeToWave();
    }
    const std::string recording = Bench().TempDir() + "recording.wav";
    std::filesystem::rename(Bench().TempDir() + "~zokamp.wav", recording);
    std::int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Conversion decode(recording);
        state.ResumeTiming();
        samples += decode.DataLength;
        decode.WaveToTape();
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

void Speeds(benchmark::internal::Benchmark* bench) {
    bench->ArgName("speed")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EncodeSignal)->Apply(Speeds);
BENCHMARK(BM_TapeToWave)->Apply(Speeds);
BENCHMARK(BM_WaveToTape)->Apply(Speeds);

}  // namespace

BENCHMARK_MAIN();

// Encoder and decoder throughput on a full tape: 31 blocks of 4147 bytes
// (16 chunks of 256 data bytes each), at each speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "format/tape_format.h"
#include "format/wave_file.h"
#include "operations/decoding.h"
#include "operations/playback.h"
#include "operations/temp_folder.h"
#include "operations/temp_result.h"
#include "signal/deck_decoder.h"
#include "signal/encoder.h"

namespace {

using namespace zoka;

constexpr int kBlocks = 31;
constexpr int kBlockBytes = 4147;

// Reports nothing: the benchmarks time the work, not a report.
class QuietReporter : public Reporter {
public:
    void Line(const std::string&) override {}
    void Message(const std::string&, const std::string&) override {}
};

// The folder of this run's temporary and benchmark files.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = MakeRunTempFolder();
    return folder;
}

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

const TapeFormat& FullTape() {
    static const TapeFormat tape = TapeFormat::Parse(FullTapeFile());
    return tape;
}

std::filesystem::path WriteTape() {
    const std::filesystem::path path = Folder() / "full.tap";
    TapeFileWriter writer(path);
    for (std::int32_t n = 1; n <= FullTape().BlockCount(); ++n) writer.AddBlock(FullTape().Block(n));
    writer.Finish();
    return path;
}

TapeSpeed SpeedOf(const benchmark::State& state) { return static_cast<TapeSpeed>(state.range(0)); }

// The signal of the full tape in memory, as the recording the deck's decoder reads.
std::vector<std::uint8_t> FullTapeSignal(TapeSpeed speed) {
    const CycleLengths lengths = CycleLengthsFor(speed);
    std::vector<std::uint8_t> signal;
    std::vector<std::uint8_t> block;
    for (std::int32_t n = 1; n <= FullTape().BlockCount(); ++n) {
        EncodeBlock(FullTape().Block(n), n > 1, lengths, block);
        signal.insert(signal.end(), block.begin(), block.end());
    }
    return signal;
}

// Filling samples in memory, block after block, as the encoder does.
void BM_EncodeSignal(benchmark::State& state) {
    const TapeFormat& tape = FullTape();
    const CycleLengths lengths = CycleLengthsFor(SpeedOf(state));
    std::vector<std::uint8_t> samples;
    std::int64_t count = 0;
    for (auto _ : state) {
        for (std::int32_t n = 1; n <= kBlocks; ++n) {
            EncodeBlock(tape.Block(n), n > 1, lengths, samples);
            benchmark::DoNotOptimize(samples.data());
            count += static_cast<std::int64_t>(samples.size());
        }
    }
    state.SetBytesProcessed(count);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

// The whole build of the playback file from the tape file, reading and writes included.
void BM_TapeToWave(benchmark::State& state) {
    QuietReporter reporter;
    const PlaybackRequest request{WriteTape(), SpeedOf(state), Folder()};
    std::int64_t samples = 0;
    for (auto _ : state) {
        const Outcome outcome = BuildPlayback(request, reporter);
        if (!outcome.Complete()) state.SkipWithError("the playback file was not built");
        samples += static_cast<std::int64_t>(std::filesystem::file_size(outcome.Produced)) -
                   static_cast<std::int64_t>(kWaveHeaderSize);
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// Decoding a recording already in memory (the signal of the full tape).
void BM_WaveToTape(benchmark::State& state) {
    const std::vector<std::uint8_t> recording = FullTapeSignal(SpeedOf(state));
    std::int64_t samples = 0;
    std::int32_t blocks = 0;
    for (auto _ : state) {
        blocks = GatherBlocks(recording, [](const GatheredBlock& block) {
                     benchmark::DoNotOptimize(block.Bytes.data());
                     return true;
                 }).BlocksFound;
        samples += static_cast<std::int64_t>(recording.size());
    }
    // The deck's decoder reads Normal speed only; the other speeds are timed
    // as recordings it finds nothing (or little) in.
    if (SpeedOf(state) == TapeSpeed::Normal && blocks != kBlocks) {
        state.SkipWithError("the decoder did not find every block");
    }
    state.counters["blocks"] = blocks;
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// The whole decode of a recording file into a tape file, as zoka-tape decode
// runs it: reading, decoding, writing the temporary tape and saving it.
void BM_DecodeRecording(benchmark::State& state) {
    const std::vector<std::uint8_t> signal = FullTapeSignal(SpeedOf(state));
    const std::filesystem::path recording = Folder() / "recording.wav";
    {
        WaveHeader header = MakeWaveHeader(kSampleRate, 1, 1);
        WaveFileWriter writer(recording, header);
        writer.Append(signal);
        writer.Finish();
    }
    QuietReporter reporter;
    const std::filesystem::path saved = Folder() / "decoded.tap";
    const DecodeRequest request{recording, Folder(), [saved] { return std::optional(saved); }};
    std::int64_t samples = 0;
    for (auto _ : state) {
        const Outcome outcome = DecodeRecording(request, reporter);
        if (outcome.End == Ending::Terminated || (SpeedOf(state) == TapeSpeed::Normal && !outcome.Complete())) {
            state.SkipWithError("the recording was not decoded");
        }
        samples += static_cast<std::int64_t>(signal.size());
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

void Speeds(benchmark::internal::Benchmark* bench) {
    bench->ArgName("speed")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EncodeSignal)->Apply(Speeds);
BENCHMARK(BM_TapeToWave)->Apply(Speeds);
BENCHMARK(BM_WaveToTape)->Apply(Speeds);
BENCHMARK(BM_DecodeRecording)->Apply(Speeds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (Folder().empty()) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
    return 0;
}

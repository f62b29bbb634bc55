// Recovery: how many blocks the robust decoder and the deck's decoder get
// back from recordings damaged in each of the ways the generator knows, and
// how fast the robust decoder reads.
//
//   zoka_recovery_bench                 the recovery table, then the benchmarks
//   zoka_recovery_bench --table-only    the table alone
//   zoka_recovery_bench --no-table ...  the benchmarks alone (Google Benchmark flags follow)
//   zoka_recovery_bench --seeds N       recordings per damage and speed (default 4)
//   zoka_recovery_bench --write-recording FILE.wav
//                                       a full tape at Half speed, 16-bit
//                                       stereo at 96000 samples per second
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "conversion/block_fixture.h"
#include "format/tape_format.h"
#include "format/wave_file.h"
#include "signal/deck_decoder.h"
#include "signal/robust_decoder.h"
#include "support/degradation.h"
#include "support/tape_builder.h"

namespace {

using namespace zoka;
using test::Bytes;
using test::Damage;
using test::SampleFormat;

// Two files: a header and a data block of four chunks, a header and a
// data block of one chunk.
const std::vector<Bytes>& TableTape() {
    static const std::vector<Bytes> blocks{test::HeaderBlock("RECOVERY"), test::DataBlock(test::RandomBytes(1024, 1)),
                                           test::HeaderBlock("TAIL"), test::DataBlock(test::RandomBytes(200, 2))};
    return blocks;
}

struct DamageRow {
    const char* name;
    std::function<void(Damage&)> apply;
};

// Every recording is 8-bit mono at 44100 samples per second, the deck's own
// recording format, unless the row says otherwise.
std::vector<DamageRow> Rows() {
    return {
        {"none", [](Damage&) {}},
        {"inverted", [](Damage& d) { d.Left.Invert = true; }},
        {"DC offset of a third of full scale", [](Damage& d) { d.Left.Offset = 1.0 / 3; }},
        {"level 2 % of full scale", [](Damage& d) { d.Left.Level = 0.02; }},
        {"clipped",
         [](Damage& d) {
             d.Left.Level = 0.8;
             d.Left.Offset = 0.3;
             d.Left.Clip = 0.9;
         }},
        {"speed x0.8, wobble +-5 %",
         [](Damage& d) {
             d.Speed = 0.8;
             d.Wobble = 0.05;
         }},
        {"speed x1.25, wobble +-5 %",
         [](Damage& d) {
             d.Speed = 1.25;
             d.Wobble = 0.05;
         }},
        {"white noise, 20 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 20; }},
        {"white noise, 10 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 10; }},
        {"white noise, 6 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 6; }},
        {"50 Hz hum at the signal's level", [](Damage& d) { d.Left.Hum = 1.0; }},
        {"20 Hz high-pass (droop)", [](Damage& d) { d.Left.HighPassHz = 20; }},
        {"6 kHz low-pass", [](Damage& d) { d.LowPassHz = 6000; }},
        {"22050 Hz", [](Damage& d) { d.Rate = 22050; }},
        {"48000 Hz", [](Damage& d) { d.Rate = 48000; }},
        {"96000 Hz", [](Damage& d) { d.Rate = 96000; }},
        {"16-bit", [](Damage& d) { d.Format = SampleFormat::Signed16; }},
        {"16-bit stereo, 48000 Hz",
         [](Damage& d) {
             d.Format = SampleFormat::Signed16;
             d.Rate = 48000;
             d.Right = d.Left;
         }},
        {"all of: x1.2 and wobble, 6 kHz low-pass, inverted, level 10 %, offset, hum, 12 dB SNR, 20 Hz high-pass",
         [](Damage& d) {
             d.Speed = 1.2;
             d.Wobble = 0.05;
             d.LowPassHz = 6000;
             d.Left.Invert = true;
             d.Left.Level = 0.1;
             d.Left.Offset = 0.3;
             d.Left.Hum = 0.5;
             d.Left.NoiseSnrDb = 12;
             d.Left.HighPassHz = 20;
         }},
        {"x1.25 and wobble, 10 dB SNR, 22050 Hz",
         [](Damage& d) {
             d.Speed = 1.25;
             d.Wobble = 0.05;
             d.Left.NoiseSnrDb = 10;
             d.Rate = 22050;
         }},
        {"a 20 ms dropout every 3 s",
         [](Damage& d) {
             for (double t = 0.5; t < 40; t += 3) d.Left.Dropouts.emplace_back(t, t + 0.02);
         }},
    };
}

struct Counts {
    int blocks = 0;
    int robust = 0;
    int robustFirstPass = 0;
    int deck = 0;
    int falseGood = 0;
};

// Blocks of `recovered` that are good and equal to the original block they stand for.
int Recovered(const RecoveredTape& tape, const std::vector<Bytes>& original, int& falseGood) {
    int count = 0;
    for (const Bytes& block : original) {
        for (const RecoveredBlock& found : tape.Blocks) {
            if (found.Good() && found.Bytes == block) {
                ++count;
                break;
            }
        }
    }
    for (const RecoveredBlock& found : tape.Blocks) {
        if (found.Good() && std::find(original.begin(), original.end(), found.Bytes) == original.end()) ++falseGood;
    }
    return count;
}

// The deck's decoder on the file as the deck would read it: every byte after
// the 44-byte header is an 8-bit sample, and the first 31 blocks are kept.
int DeckRecovered(const Bytes& wave, const std::vector<Bytes>& original) {
    if (wave.size() < kWaveHeaderSize) return 0;
    std::vector<Bytes> found;
    GatherBlocks(std::span(wave).subspan(kWaveHeaderSize), [&](const GatheredBlock& block) {
        found.emplace_back(block.Bytes.begin(), block.Bytes.end());
        return found.size() < kMaxBlocks;
    });
    int count = 0;
    for (const Bytes& block : original) count += std::find(found.begin(), found.end(), block) != found.end() ? 1 : 0;
    return count;
}

std::string Share(int part, int whole) {
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d (%.0f %%)", part, whole, whole == 0 ? 0.0 : 100.0 * part / whole);
    return text;
}

void PrintTable(int seeds) {
    const std::vector<Bytes>& blocks = TableTape();
    const Bytes tapeFile = test::TapeOfBlocks(blocks);
    const TapeSpeed speeds[] = {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max};
    std::vector<Bytes> signals;
    for (TapeSpeed speed : speeds) signals.push_back(test::EncodedSignal(tapeFile, speed));

    std::printf("| damage | robust decoder | robust, first pass only | deck's decoder |\n|---|---|---|---|\n");
    int falseGood = 0;
    for (const DamageRow& row : Rows()) {
        Counts counts;
        std::uint32_t seed = 1;
        for (const Bytes& signal : signals) {
            for (int s = 0; s < seeds; ++s) {
                Damage damage;
                damage.Format = SampleFormat::Unsigned8;
                row.apply(damage);
                damage.Seed = seed++;
                const Bytes wave = test::MakeRecording(signal, damage);
                WaveReader reader = WaveReader::FromMemory(wave);
                counts.blocks += static_cast<int>(blocks.size());
                counts.robust += Recovered(RecoverBlocks(reader), blocks, counts.falseGood);
                counts.robustFirstPass += Recovered(RecoverBlocks(reader, 1), blocks, counts.falseGood);
                counts.deck += DeckRecovered(wave, blocks);
            }
        }
        falseGood += counts.falseGood;
        std::printf("| %s | %s | %s | %s |\n", row.name, Share(counts.robust, counts.blocks).c_str(),
                    Share(counts.robustFirstPass, counts.blocks).c_str(), Share(counts.deck, counts.blocks).c_str());
        std::fflush(stdout);
    }
    std::printf("\nBlocks reported good with bytes other than the original's: %d\n", falseGood);
}

// A long recording: eight full data blocks.
const Bytes& LongRecording(int variant) {
    static std::vector<Bytes> recordings(3);
    Bytes& recording = recordings.at(static_cast<std::size_t>(variant));
    if (recording.empty()) {
        std::vector<Bytes> blocks;
        for (std::uint32_t i = 0; i < 8; ++i) blocks.push_back(test::DataBlock(test::RandomBytes(4096, i)));
        const Bytes signal = test::EncodedSignal(test::TapeOfBlocks(blocks), TapeSpeed::Normal);
        Damage damage;
        if (variant == 1) damage.Left.NoiseSnrDb = 10;
        if (variant == 2) {
            damage.Rate = 96000;
            damage.Right = damage.Left;
        }
        recording = test::MakeRecording(signal, damage);
    }
    return recording;
}

// One pass of every channel: the work of a recording whose blocks all pass.
void BM_RecoverOnePass(benchmark::State& state) {
    const Bytes& wave = LongRecording(static_cast<int>(state.range(0)));
    WaveReader reader = WaveReader::FromMemory(wave);
    std::uint64_t samples = 0;
    std::int32_t good = 0;
    for (auto _ : state) {
        const RecoveredTape tape = RecoverBlocks(reader, 1);
        samples += tape.SamplesRead;
        good = tape.GoodBlocks();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["good_blocks"] = good;
}
BENCHMARK(BM_RecoverOnePass)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("clean16_noisy16_stereo96k")
    ->Unit(benchmark::kMillisecond);

// Every pass on a recording whose blocks fail the first one.
void BM_RecoverWithRetries(benchmark::State& state) {
    static const Bytes wave = [] {
        Damage damage;
        damage.Speed = 1.25;
        damage.Wobble = 0.05;
        damage.Left.NoiseSnrDb = 10;
        damage.Rate = 22050;
        return test::MakeRecording(test::EncodedSignal(test::TapeOfBlocks(TableTape()), TapeSpeed::Max), damage);
    }();
    WaveReader reader = WaveReader::FromMemory(wave);
    std::uint64_t samples = 0;
    for (auto _ : state) samples += RecoverBlocks(reader).SamplesRead;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}
BENCHMARK(BM_RecoverWithRetries)->Unit(benchmark::kMillisecond);

// A full tape (31 data blocks of 16 chunks, 4147 bytes each) at Half speed
// as a 16-bit stereo recording at 96000 samples per second, written block by
// block so that it never has to be held whole.
int WriteRecording(const std::string& path) {
    std::vector<Bytes> blocks;
    for (std::uint32_t n = 0; n < 31; ++n) blocks.push_back(test::DataBlock(test::RandomBytes(4096, n)));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes header;
    std::uint64_t dataBytes = 0;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        // Each block alone, then without the silence the encoder puts before
        // every block but the first: the gap is written as its own samples.
        Damage damage;
        damage.Rate = 96000;
        damage.Right = damage.Left;
        damage.Seed = static_cast<std::uint32_t>(n + 1);
        Bytes signal = test::EncodedSignal(test::TapeOfBlocks({blocks[n]}), TapeSpeed::Half);
        if (n > 0) signal.insert(signal.begin(), 100000, 151);
        const Bytes wave = test::MakeRecording(signal, damage);
        if (n == 0) {
            header.assign(wave.begin(), wave.begin() + 44);
            out.write(reinterpret_cast<const char*>(header.data()), 44);
        }
        out.write(reinterpret_cast<const char*>(wave.data() + 44), static_cast<std::streamsize>(wave.size() - 44));
        dataBytes += wave.size() - 44;
    }
    // The final sizes.
    auto put32 = [&](std::size_t at, std::uint64_t value) {
        out.seekp(static_cast<std::streamoff>(at));
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put32(4, 36 + dataBytes);
    put32(40, dataBytes);
    out.close();
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("%s: %llu bytes of samples\n", path.c_str(), static_cast<unsigned long long>(dataBytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool table = true;
    bool benchmarks = true;
    int seeds = 4;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table-only") == 0) {
            benchmarks = false;
        } else if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
        } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
            seeds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--write-recording") == 0 && i + 1 < argc) {
            return WriteRecording(argv[i + 1]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (table) PrintTable(seeds);
    if (!benchmarks) return 0;
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

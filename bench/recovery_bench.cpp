// Recovery: how many blocks the robust decoder and the deck's decoder get
// back from recordings damaged in each of the ways the generator knows, and
// how fast the robust decoder reads.
//
//   zoka_recovery_bench                 the recovery table, then the benchmarks
//   zoka_recovery_bench --table-only    the table alone
//   zoka_recovery_bench --no-table ...  the benchmarks alone (Google Benchmark flags follow)
//   zoka_recovery_bench --seeds N       recordings per damage and speed (default 4)
//   zoka_recovery_bench --rows TEXT     only the rows whose name holds TEXT
//   zoka_recovery_bench --write-recording FILE.wav
//                                       a full tape at Half speed, 16-bit
//                                       stereo at 96000 samples per second
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
#include "signal/take_merger.h"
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

// Where a row's recordings come from: the encoder at Half, Normal and Max
// speed, or the computer's own fast rate; one take or two.
enum class Source { Encoder, FastRate };

struct DamageRow {
    const char* name;
    std::function<void(Damage&)> apply;
    Source source = Source::Encoder;
    bool twoTakes = false;
};

void FastRateDropouts(Damage& d) {
    d.Left.DropoutLevel = 0.02;
    // 30 to 50 ms, about once a second.
    for (double t = 0.5; t < 60; t += 1.0) d.Left.Dropouts.emplace_back(t, t + 0.03 + 0.02 * std::fmod(t * 0.37, 1.0));
}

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
        {"white noise, 8 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 8; }},
        {"white noise, 6 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 6; }},
        {"6 dB SNR, 6 kHz low-pass",
         [](Damage& d) {
             d.Left.NoiseSnrDb = 6;
             d.LowPassHz = 6000;
         }},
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
        {"clicks: 0.4 ms, 1.5 times the level, 12 a second", [](Damage& d) { d.Left.ClicksPerSecond = 12; }},
        {"gain pumping 100 % to 15 % at 1.5 Hz", [](Damage& d) { d.Left.PumpLowest = 0.15; }},
        {"wobble +-3 % and 9 Hz flutter +-1 %",
         [](Damage& d) {
             d.Wobble = 0.03;
             d.Flutter = 0.01;
         }},
        {"40/60 duty cycle", [](Damage& d) { d.Duty = 0.4; }},
        {"playback head: 100 Hz high-pass, 4 kHz low-pass",
         [](Damage& d) {
             d.HeadHighPassHz = 100;
             d.LowPassHz = 4000;
         }},
        {"11025 Hz", [](Damage& d) { d.Rate = 11025; }},
        {"16000 Hz", [](Damage& d) { d.Rate = 16000; }},
        {"40 ms dropouts to 2 %, every 3 s, one take",
         [](Damage& d) {
             d.Left.DropoutLevel = 0.02;
             for (double t = 0.75; t < 40; t += 3) d.Left.Dropouts.emplace_back(t, t + 0.04);
         }},
        {"40 ms dropouts to 2 %, every 3 s, two takes (dropouts 1.5 s apart)",
         [](Damage& d) { d.Left.DropoutLevel = 0.02; }, Source::Encoder, true},
        {"computer's fast rate (344/504 us bit cycles)", [](Damage&) {}, Source::FastRate},
        {"fast rate, white noise, 8 dB SNR", [](Damage& d) { d.Left.NoiseSnrDb = 8; }, Source::FastRate},
        {"fast rate, 6 dB SNR, 6 kHz low-pass",
         [](Damage& d) {
             d.Left.NoiseSnrDb = 6;
             d.LowPassHz = 6000;
         },
         Source::FastRate},
        {"fast rate, clicks", [](Damage& d) { d.Left.ClicksPerSecond = 12; }, Source::FastRate},
        {"fast rate, gain pumping", [](Damage& d) { d.Left.PumpLowest = 0.15; }, Source::FastRate},
        {"fast rate, 30-50 ms dropouts to 2 % about once a second, one take", FastRateDropouts, Source::FastRate},
        {"fast rate, 40 ms dropouts to 2 %, every 3 s, two takes (dropouts 1.5 s apart)",
         [](Damage& d) { d.Left.DropoutLevel = 0.02; }, Source::FastRate, true},
        {"fast rate, all of: 10 dB SNR, gain pumping, clicks, flutter, 40/60 duty, head response, 16000 Hz",
         [](Damage& d) {
             d.Left.NoiseSnrDb = 10;
             d.Left.PumpLowest = 0.15;
             d.Left.ClicksPerSecond = 12;
             d.Wobble = 0.03;
             d.Flutter = 0.01;
             d.Duty = 0.4;
             d.HeadHighPassHz = 100;
             d.LowPassHz = 4000;
             d.Rate = 16000;
         },
         Source::FastRate},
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
// With two takes, a block counts when either take gives it.
int DeckRecovered(const std::vector<Bytes>& waves, const std::vector<Bytes>& original) {
    std::vector<Bytes> found;
    for (const Bytes& wave : waves) {
        if (wave.size() < kWaveHeaderSize) continue;
        std::size_t blocks = 0;
        GatherBlocks(std::span(wave).subspan(kWaveHeaderSize), [&](const GatheredBlock& block) {
            found.emplace_back(block.Bytes.begin(), block.Bytes.end());
            return ++blocks < kMaxBlocks;
        });
    }
    int count = 0;
    for (const Bytes& block : original) count += std::find(found.begin(), found.end(), block) != found.end() ? 1 : 0;
    return count;
}

// The robust decoder on every take, merged.
RecoveredTape RecoverTakes(const std::vector<Bytes>& waves, std::size_t maxPasses) {
    std::vector<RecoveredTape> takes;
    for (const Bytes& wave : waves) {
        WaveReader reader = WaveReader::FromMemory(wave);
        takes.push_back(RecoverBlocks(reader, maxPasses));
    }
    return MergeTakes(std::move(takes));
}

std::string Share(int part, int whole) {
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d (%.0f %%)", part, whole, whole == 0 ? 0.0 : 100.0 * part / whole);
    return text;
}

void PrintTable(int seeds, const std::string& only) {
    const std::vector<Bytes>& blocks = TableTape();
    const Bytes tapeFile = test::TapeOfBlocks(blocks);
    std::vector<test::TapeSignal> encoderSignals;
    for (TapeSpeed speed : {TapeSpeed::Half, TapeSpeed::Normal, TapeSpeed::Max}) {
        encoderSignals.push_back(test::SignalOfSamples(test::EncodedSignal(tapeFile, speed)));
    }
    // As many recordings of the fast rate as of the three encoder speeds.
    const std::vector<test::TapeSignal> fastSignals(3, test::FastRateSignal(tapeFile));

    std::printf("| damage | robust decoder | robust, first pass only | deck's decoder |\n|---|---|---|---|\n");
    int falseGood = 0;
    for (const DamageRow& row : Rows()) {
        if (!only.empty() && std::string(row.name).find(only) == std::string::npos) continue;
        Counts counts;
        std::uint32_t seed = 1;
        for (const test::TapeSignal& signal : row.source == Source::FastRate ? fastSignals : encoderSignals) {
            for (int s = 0; s < seeds; ++s) {
                Damage damage;
                damage.Format = SampleFormat::Unsigned8;
                row.apply(damage);
                damage.Seed = seed++;
                std::vector<Bytes> waves;
                if (row.twoTakes) {
                    auto [first, second] = test::TakesWithDropouts(signal, damage, 3.0, 0.04);
                    waves = {std::move(first), std::move(second)};
                } else {
                    waves = {test::MakeRecording(signal, damage)};
                }
                counts.blocks += static_cast<int>(blocks.size());
                counts.robust += Recovered(RecoverTakes(waves, SIZE_MAX), blocks, counts.falseGood);
                counts.robustFirstPass += Recovered(RecoverTakes(waves, 1), blocks, counts.falseGood);
                counts.deck += DeckRecovered(waves, blocks);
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

// The worst case: no block of the recording is ever good, so every pass
// reads every block again. Arg 1: the first pass alone; 0: every pass. The
// ratio of their times is what the retries cost at most.
void BM_RecoverWorstCase(benchmark::State& state) {
    static const Bytes wave = [] {
        Damage damage;
        damage.Left.ClicksPerSecond = 40;
        damage.Left.NoiseSnrDb = 6;
        damage.Format = SampleFormat::Signed16;
        return test::MakeRecording(test::FastRateSignal(test::TapeOfBlocks(TableTape())), damage);
    }();
    WaveReader reader = WaveReader::FromMemory(wave);
    const std::size_t passes = state.range(0) == 0 ? SIZE_MAX : static_cast<std::size_t>(state.range(0));
    std::int32_t good = 0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        const RecoveredTape tape = RecoverBlocks(reader, passes);
        good = tape.GoodBlocks();
        blocks = tape.Blocks.size();
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["good_blocks"] = good;
}
BENCHMARK(BM_RecoverWorstCase)->Arg(1)->Arg(0)->ArgName("passes")->Unit(benchmark::kMillisecond);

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
    std::string only;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table-only") == 0) {
            benchmarks = false;
        } else if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
        } else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
            seeds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--write-recording") == 0 && i + 1 < argc) {
            return WriteRecording(argv[i + 1]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (table) PrintTable(seeds, only);
    if (!benchmarks) return 0;
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

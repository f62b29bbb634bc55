// Recovery: how many blocks the robust decoder and the deck's decoder get
// back from recordings drawn at random within each category of damage
// (tests/support/recording_draws.h), and how fast the robust decoder reads.
//
//   zoka_recovery_bench                 the recovery table, then the benchmarks
//   zoka_recovery_bench --table-only    the table alone
//   zoka_recovery_bench --no-table ...  the benchmarks alone (Google Benchmark flags follow)
//   zoka_recovery_bench --draws N       recordings per row, seeds 1 to N (default 100)
//   zoka_recovery_bench --rows TEXT     only the rows whose key holds TEXT
//   zoka_recovery_bench --threads N     draws made at once (default 2)
//   zoka_recovery_bench --write-draw ROW SEED FILE.wav
//                                       that draw's recording, its tape as
//                                       FILE.tap (and a second take as
//                                       FILE-take2.wav)
//   zoka_recovery_bench --write-recording FILE.wav
//                                       a full tape at Half speed, 16-bit
//                                       stereo at 96000 samples per second
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "conversion/block_fixture.h"
#include "format/tape_format.h"
#include "format/wave_file.h"
#include "operations/recovery.h"
#include "signal/deck_decoder.h"
#include "signal/robust_decoder.h"
#include "support/degradation.h"
#include "support/recording_draws.h"
#include "support/tape_builder.h"

namespace {

using namespace zoka;
using test::Bytes;
using test::Damage;
using test::SampleFormat;

// The benchmarks' tape. Two files: a header and a data block of four
// chunks, a header and a data block of one chunk.
const std::vector<Bytes>& TableTape() {
    static const std::vector<Bytes> blocks{test::HeaderBlock("RECOVERY"), test::DataBlock(test::RandomBytes(1024, 1)),
                                           test::HeaderBlock("TAIL"), test::DataBlock(test::RandomBytes(200, 2))};
    return blocks;
}

struct DrawCounts {
    int blocks = 0;
    int robust = 0;
    int robustFirstPass = 0;
    int deck = 0;
    int wrongGood = 0;    // blocks reported good whose bytes are no block of the tape
    // The recovery ends complete (exit status 0), yet a block of the tape
    // is not back exact: a loss nobody is told of.
    bool silent = false;
    // Every block found is good, yet one is missing: only the order of the
    // blocks tells, and the recovery is not complete.
    bool toldByOrder = false;
    std::string problem;  // no recording (a codec that failed)
    std::string description;
};

// Blocks of `original` that `tape` gives good and exact; blocks it reports
// good with other bytes go to `wrongGood`.
int Recovered(const RecoveredTape& tape, const std::vector<Bytes>& original, int& wrongGood) {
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
        if (found.Good() && std::find(original.begin(), original.end(), found.Bytes) == original.end()) ++wrongGood;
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

// The robust decoder on every take, merged and checked for missing blocks
// as recovery does. `firstPassOnly` says whether the first pass alone read
// every take: no block was read again.
MergedRecording RecoverTakes(const std::vector<Bytes>& waves, std::size_t maxPasses, bool* firstPassOnly = nullptr) {
    std::vector<RecoveredTape> takes;
    double seconds = 0;
    if (firstPassOnly != nullptr) *firstPassOnly = true;
    for (const Bytes& wave : waves) {
        WaveReader reader = WaveReader::FromMemory(wave);
        takes.push_back(RecoverBlocks(reader, maxPasses));
        const WaveLayout& layout = reader.Layout();
        if (takes.size() == 1) seconds = layout.Seconds();
        if (firstPassOnly != nullptr && takes.back().SamplesRead > layout.Frames * layout.Channels) {
            *firstPassOnly = false;
        }
    }
    return MergeAndCheck(std::move(takes), seconds);
}

DrawCounts CountDraw(const test::DrawCategory& category, std::uint32_t seed) {
    const test::DrawnRecording draw = test::DrawRecording(category, seed);
    DrawCounts counts;
    counts.blocks = static_cast<int>(draw.Tape.Blocks.size());
    counts.description = draw.Description();
    if (draw.Waves.empty()) {
        counts.problem = draw.Problem;
        return counts;
    }
    const std::vector<Bytes>& original = draw.Tape.Blocks;
    bool firstPassOnly = false;
    const MergedRecording recovered = RecoverTakes(draw.Waves, SIZE_MAX, &firstPassOnly);
    counts.robust = Recovered(recovered.Tape, original, counts.wrongGood);
    // When no block was read again, the first pass gave this same result.
    counts.robustFirstPass =
        firstPassOnly ? counts.robust : Recovered(RecoverTakes(draw.Waves, 1).Tape, original, counts.wrongGood);
    counts.deck = DeckRecovered(draw.Waves, original);
    const bool lost = counts.robust < counts.blocks;
    counts.silent = lost && recovered.Complete();
    counts.toldByOrder = lost && recovered.Tape.AllGood() && !recovered.Missing.empty();
    return counts;
}

std::string Share(int part, int whole) {
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d (%.1f %%)", part, whole, whole == 0 ? 0.0 : 100.0 * part / whole);
    return text;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Draws 1 to `draws` of every category whose key holds `only`, on
// `threads` threads.
void PrintTable(int draws, const std::string& only, int threads) {
    std::vector<const test::DrawCategory*> rows;
    for (const test::DrawCategory& category : test::DrawCategories()) {
        if (category.Key.find(only) != std::string::npos) rows.push_back(&category);
    }
    std::printf(
        "| row | drawn per recording | blocks exact, robust decoder | exact on its first pass | deck's decoder | "
        "worst draw (robust) | good but wrong | silent loss |\n|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    int wrongGood = 0;
    int silent = 0;
    int toldByOrder = 0;
    std::vector<std::string> worstLines;
    std::vector<std::string> silentLines;
    std::vector<std::string> wrongLines;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const test::DrawCategory& row = *rows[r];
        const auto rowStarted = std::chrono::steady_clock::now();
        if (row.Codec) {
            const std::string missing = test::MissingCodecProgram(test::LossyCodecs().at(*row.Codec));
            if (!missing.empty()) {
                std::printf("| %s | %s | skipped: %s is not installed | | | | | |\n", row.Key.c_str(), row.Name.c_str(),
                            missing.c_str());
                std::fflush(stdout);
                std::fprintf(stderr, "[%zu/%zu] %s: skipped, %s is not installed\n", r + 1, rows.size(),
                             row.Key.c_str(), missing.c_str());
                continue;
            }
        }
        std::vector<DrawCounts> results(static_cast<std::size_t>(draws));
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        auto work = [&] {
            for (int i; (i = next++) < draws;) {
                results[static_cast<std::size_t>(i)] = CountDraw(row, static_cast<std::uint32_t>(i + 1));
                const int finished = ++done;
                if (finished % 25 == 0 && finished < draws) {
                    std::fprintf(stderr, "[%zu/%zu] %s: %d of %d draws, %.0f s\n", r + 1, rows.size(), row.Key.c_str(),
                                 finished, draws, Seconds(rowStarted));
                }
            }
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t) workers.emplace_back(work);
        work();
        for (std::thread& worker : workers) worker.join();

        DrawCounts sum;
        int silentDraws = 0;
        int failedDraws = 0;
        std::string firstProblem;
        int worstSeed = 0;
        for (int i = 0; i < draws; ++i) {
            const DrawCounts& c = results[static_cast<std::size_t>(i)];
            if (!c.problem.empty()) {
                if (failedDraws++ == 0) firstProblem = c.problem;
                continue;
            }
            sum.blocks += c.blocks;
            sum.robust += c.robust;
            sum.robustFirstPass += c.robustFirstPass;
            sum.deck += c.deck;
            sum.wrongGood += c.wrongGood;
            if (c.wrongGood > 0) {
                wrongLines.push_back(row.Key + " seed " + std::to_string(i + 1) + ": " + std::to_string(c.wrongGood) +
                                     " block(s); " + c.description);
            }
            silentDraws += c.silent ? 1 : 0;
            toldByOrder += c.toldByOrder ? 1 : 0;
            if (c.silent) silentLines.push_back(row.Key + " seed " + std::to_string(i + 1) + ": " + c.description);
            // The lowest share of blocks exact; of equal shares, the fewest blocks.
            if (worstSeed == 0) {
                worstSeed = i + 1;
            } else {
                const DrawCounts& w = results[static_cast<std::size_t>(worstSeed - 1)];
                const long lhs = static_cast<long>(c.robust) * w.blocks;
                const long rhs = static_cast<long>(w.robust) * c.blocks;
                if (lhs < rhs || (lhs == rhs && c.robust < w.robust)) worstSeed = i + 1;
            }
        }
        wrongGood += sum.wrongGood;
        silent += silentDraws;
        std::string worst = "none";
        if (worstSeed != 0) {
            const DrawCounts& w = results[static_cast<std::size_t>(worstSeed - 1)];
            worst = std::to_string(w.robust) + " of " + std::to_string(w.blocks) + " (seed " +
                    std::to_string(worstSeed) + ")";
            if (w.robust < w.blocks) {
                worstLines.push_back(row.Key + " seed " + std::to_string(worstSeed) + ": " + worst.substr(0, worst.find(" (")) +
                                     " exact; " + w.description);
            }
        }
        std::string name = row.Name;
        if (failedDraws > 0) {
            name += " (codec failed in " + std::to_string(failedDraws) + " of " + std::to_string(draws) +
                    " draws, left out: " + firstProblem + ")";
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %d | %d of %d |\n", row.Key.c_str(), name.c_str(),
                    Share(sum.robust, sum.blocks).c_str(), Share(sum.robustFirstPass, sum.blocks).c_str(),
                    Share(sum.deck, sum.blocks).c_str(), worst.c_str(), sum.wrongGood, silentDraws,
                    draws - failedDraws);
        std::fflush(stdout);
        std::fprintf(stderr, "[%zu/%zu] %s: %d draws, %.1f s (%.0f s in all)\n", r + 1, rows.size(), row.Key.c_str(),
                     draws, Seconds(rowStarted), Seconds(started));
    }
    std::printf("\nBLOCKS REPORTED GOOD WITH WRONG BYTES, all rows, both passes: %d%s\n", wrongGood,
                wrongGood == 0 ? "" : "  <-- must be 0");
    for (const std::string& line : wrongLines) std::printf("  %s\n", line.c_str());
    std::printf("Recordings with silent loss (recovery complete, exit status 0, yet a block of the tape lost): %d%s\n",
                silent, silent == 0 ? "" : "  <-- must be 0");
    for (const std::string& line : silentLines) std::printf("  %s\n", line.c_str());
    std::printf("Recordings whose every block found is good, where the order of the blocks reported a lost one: %d\n",
                toldByOrder);
    if (!worstLines.empty()) {
        std::printf("\nWorst draws (replay: zoka_recovery_bench --write-draw ROW SEED FILE.wav):\n");
        for (const std::string& line : worstLines) std::printf("  %s\n", line.c_str());
    }
    std::printf("\nTable made in %.0f s with %d thread(s).\n", Seconds(started), threads);
}

// The recording of draw `seed` of category `key` into `path` (a second take
// beside it as NAME-take2.wav), and its tape file as NAME.tap.
int WriteDraw(const std::string& key, const std::string& seedText, const std::string& path) {
    const test::DrawCategory* category = test::FindCategory(key);
    const long seed = std::strtol(seedText.c_str(), nullptr, 10);
    if (category == nullptr || seed <= 0) {
        std::fprintf(stderr, "--write-draw: no row \"%s\" or no seed \"%s\"; rows:\n", key.c_str(), seedText.c_str());
        for (const test::DrawCategory& c : test::DrawCategories()) std::fprintf(stderr, "  %s\n", c.Key.c_str());
        return 2;
    }
    const test::DrawnRecording draw = test::DrawRecording(*category, static_cast<std::uint32_t>(seed));
    std::printf("%s seed %ld: %s\n", key.c_str(), seed, draw.Description().c_str());
    if (draw.Waves.empty()) {
        std::fprintf(stderr, "no recording: %s\n", draw.Problem.c_str());
        return 1;
    }
    std::filesystem::path stem = path;
    stem.replace_extension();
    std::vector<std::filesystem::path> written{path, stem.string() + ".tap"};
    if (draw.Waves.size() > 1) written.push_back(stem.string() + "-take2.wav");
    test::WriteFile(written[0], draw.Waves[0]);
    test::WriteFile(written[1], draw.Tape.File);
    if (draw.Waves.size() > 1) test::WriteFile(written[2], draw.Waves[1]);
    for (const std::filesystem::path& file : written) {
        if (!std::filesystem::exists(file)) {
            std::fprintf(stderr, "%s: not written\n", file.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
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

// A full tape (one file: its header and 30 data blocks of 16 chunks, 4147
// bytes each) at Half speed as a 16-bit stereo recording at 96000 samples
// per second, written block by block so that it never has to be held whole.
int WriteRecording(const std::string& path) {
    std::vector<Bytes> blocks = {test::HeaderBlock("LARGE.BIN")};
    for (std::uint32_t n = 0; n < 30; ++n) blocks.push_back(test::DataBlock(test::RandomBytes(4096, n)));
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
    int draws = 100;
    int threads = 2;
    std::string only;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table-only") == 0) {
            benchmarks = false;
        } else if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
        } else if (std::strcmp(argv[i], "--draws") == 0 && i + 1 < argc) {
            draws = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--write-draw") == 0 && i + 3 < argc) {
            return WriteDraw(argv[i + 1], argv[i + 2], argv[i + 3]);
        } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--write-recording") == 0 && i + 1 < argc) {
            return WriteRecording(argv[i + 1]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (table) PrintTable(draws, only, threads);
    if (!benchmarks) return 0;
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// From PLAY to the first sample the sound device takes, on the full
// benchmark tape: the real deck with its own sound device on a sound server
// (bench/quick_start.sh starts a private one), building the tape's signal
// afresh each time as after the tape was chosen. The time is wall time, up
// to the moment the sound server has read the first bytes of the signal.
// The counter play_returned_ms is the part until PLAY's action returned,
// the signal built and handed to the device.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/bench_tape.h"
#include "deck/qt/ep_button.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/sound_device.h"
#include "deck/qt/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitLimit = std::chrono::seconds(20);

struct Deck {
    zoka::TfrmMain* Main = nullptr;
    std::filesystem::path Tape;
};
Deck g_deck;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Lets the deck and the sound server's stream run until `done`; false when
// it never came.
template <class Done>
bool RunUntil(Done done) {
    const auto limit = Clock::now() + kWaitLimit;
    while (!done()) {
        if (Clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Argument: 0 Half, 1 Normal, 2 Max; 1 in the second: built afresh each time.
void BM_PlayToFirstSample(benchmark::State& state) {
    zoka::TfrmMain& deck = *g_deck.Main;
    QAction* speeds[] = {deck.mnuHalf, deck.mnuNormal, deck.mnuMax};
    speeds[state.range(0)]->trigger();
    const bool rebuild = state.range(1) != 0;
    deck.OpenTapeFile(QString::fromStdString(g_deck.Tape.string()));
    double playReturned = 0;
    for (auto _ : state) {
        if (rebuild) deck.RebuildAudio = true;
        auto* device = qobject_cast<zoka::SoundDevice*>(deck.plyWave);
        const auto start = Clock::now();
        deck.btnPlay->mnuItem->trigger();
        const auto returned = Clock::now();
        if (!RunUntil([device] { return device->PlayedBytes() > 0; })) {
            state.SkipWithError("the sound device took nothing: is a sound server running?");
            break;
        }
        const auto firstSample = Clock::now();
        state.SetIterationTime(Seconds(firstSample - start));
        playReturned += Seconds(returned - start);

        deck.btnStop->mnuItem->trigger();
        if (!RunUntil([device] { return !device->IsOpen(); })) {
            state.SkipWithError("the playback did not stop");
            break;
        }
    }
    state.counters["play_returned_ms"] = benchmark::Counter(playReturned * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayToFirstSample)
    ->ArgNames({"speed", "rebuild"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // A user of its own: the deck writes its settings and the tape file
    // type at start.
    QTemporaryDir user;
    if (!user.isValid()) return 1;
    qputenv("HOME", QFile::encodeName(user.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(user.filePath(QStringLiteral("data"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    zoka::ZokaApplication application(argc, argv);
    zoka::ConfigureApplication(application);
    benchmark::Initialize(&argc, argv);

    QDir::setCurrent(user.path());
    const std::filesystem::path tape = std::filesystem::path(user.path().toStdString()) / "FULL.TAP";
    const std::vector<unsigned char> bytes = zoka::bench::BenchTape();
    std::ofstream(tape, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto windows = zoka::CreateDeckWindows(
        [](const QString& message) { std::fprintf(stderr, "%s\n", message.toUtf8().constData()); });
    if (!windows) return 1;
    windows->Main->show();
    g_deck = {windows->Main.get(), tape};

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(windows->Main->TempDir() + "~zokamp.wav", ignored);
    return 0;
}

// The deck's live display: while the tape runs, the counter, the level
// meter and the reels follow the samples the sound device has played or
// recorded, and the output box hears of a new block and of an input that
// clips or stays silent.
#include <QTimer>

#include "deck/deck_display.h"
#include "deck/frm_main.h"
#include "signal/encoder.h"

namespace zoka {

namespace {

// About twenty readings a second.
constexpr int kTickMilliseconds = 50;

}  // namespace

void TfrmMain::CreateLiveDisplay() {
    Display = new DeckDisplay(this);
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(kTickMilliseconds);
    connect(liveTimer_, &QTimer::timeout, this, &TfrmMain::LiveTick);
}

void TfrmMain::RunStarted(RunState run) {
    metered_ = 0;
    if (run == RunState::Playing) {
        live_.StartPlayback(TapeMap::OfSignal(plyWave->RunSamples(), kGapSamples));
    } else {
        live_.StartRecording();
    }
    liveTimer_->start();
    LiveTick();
}

void TfrmMain::RunPaused() {
    LiveTick();
    liveTimer_->stop();
    live_.Hold();
    Display->Show(live_.Current());
}

void TfrmMain::RunResumed() {
    live_.Resume();
    liveTimer_->start();
    Display->Show(live_.Current());
}

void TfrmMain::RunEnded() {
    liveTimer_->stop();
    for (const std::int64_t gap : plyWave->TakeGaps()) ReportLine(live_.Gap(gap));
    live_.Stop();
    Display->Show(live_.Current());
    // The computer may have missed what fell in a gap. A lost device has
    // ended the run with its own line.
    if (!live_.Clean() && plyWave->LossText().isEmpty()) ReportLine("Process TERMINATED");
}

void TfrmMain::TapeEjected() {
    liveTimer_->stop();
    live_.Eject();
    metered_ = 0;
    Display->Show(live_.Current());
}

void TfrmMain::LiveTick() {
    const std::span<const std::uint8_t> samples = plyWave->RunSamples();
    const auto done = std::clamp<std::int64_t>(plyWave->SamplesDone(), 0, static_cast<std::int64_t>(samples.size()));
    metered_ = std::min(metered_, done);
    const auto fresh = samples.subspan(static_cast<std::size_t>(metered_), static_cast<std::size_t>(done - metered_));
    metered_ = done;
    for (const std::string& line : live_.Advance(fresh, done)) ReportLine(line);
    for (const std::int64_t gap : plyWave->TakeGaps()) ReportLine(live_.Gap(gap));
    Display->Show(live_.Current());
}

}  // namespace zoka

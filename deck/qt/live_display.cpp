// The deck's live display: while the tape runs, the counter, the level
// meter and the reels follow the samples the sound device has played or
// recorded, and the output box hears of a new block and of an input that
// clips or stays silent. While recording, each block is read as it arrives,
// on the reader's own thread: the window only hands it the new samples and
// shows what it has read.
#include <QLabel>
#include <QTimer>

#include "deck/qt/deck_display.h"
#include "deck/qt/frm_main.h"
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
    if (const std::string notice = plyWave->TakeNotice(); !notice.empty()) ReportLine(notice);
    metered_ = 0;
    reader_.reset();
    if (run == RunState::Playing && playedFrom_) {
        live_.StartPlayback(playedFrom_->Map, playedFrom_->Start);
    } else if (run == RunState::Playing) {
        live_.StartPlayback(TapeMap::OfSignal(plyWave->RunSamples(), kGapSamples));
    } else {
        live_.StartRecording();
        // A new recording is read from its start; the label waits for its
        // first block.
        reader_ = std::make_unique<LiveReader>();
        labelled_ = {};
        HideTapeLabel();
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
    if (reader_) {
        // The last samples are read, and their lines shown, before the
        // lines that end the run.
        LiveTick();
        reader_->Finish();
        ShowReadBlocks();
        reader_.reset();
    }
    live_.Stop();
    Display->Show(live_.Current());
}

bool TfrmMain::RunWasWhole() const { return live_.Clean(); }

void TfrmMain::TapeEjected() {
    liveTimer_->stop();
    reader_.reset();
    live_.Eject();
    metered_ = 0;
    Display->Show(live_.Current());
}

void TfrmMain::LiveTick() {
    const std::span<const std::uint8_t> samples = plyWave->RunSamples();
    const auto done = std::clamp<std::int64_t>(plyWave->SamplesDone(), 0, static_cast<std::int64_t>(samples.size()));
    // Each sample once, however the device's count moves.
    const std::int64_t from = std::min(metered_, done);
    const auto fresh = samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(done - from));
    metered_ = std::max(metered_, done);
    for (const std::string& line : live_.Advance(fresh, done)) ReportLine(line);
    for (const std::int64_t gap : plyWave->TakeGaps()) ReportLine(live_.Gap(gap));
    if (reader_) {
        if (!fresh.empty()) reader_->Feed(fresh);
        ShowReadBlocks();
    }
    Display->Show(live_.Current());
}

void TfrmMain::ShowReadBlocks() {
    for (const std::string& line : reader_->TakeLines()) ReportLine(line);
    const LiveReader::Tally tally = reader_->Blocks();
    if (tally.Blocks == 0 || tally == labelled_) return;
    labelled_ = tally;
    txtInput->setText(QString::fromStdString(tally.FileName));
    txtInput->setToolTip(QStringLiteral("%1 of %2 blocks good so far").arg(tally.Good).arg(tally.Blocks));
    txtInput->show();
}

}  // namespace zoka

// The deck's side of the transport: the keys hand their presses and the
// sound device its reports to the controller, which decides; the deck
// carries out what only a window can do.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include "deck/qt/ep_button.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/sound_choice.h"
#include "deck/qt/startup.h"
#include "format/native_file.h"

namespace zoka {

void TfrmMain::SetSoundDevice(WaveDevice* device) {
    delete plyWave;
    plyWave = device;
    plyWave->setParent(this);
    connect(plyWave, &WaveDevice::OnNotify, this, &TfrmMain::plyWaveNotify);
    deviceTransport_.Device = plyWave;
    transport_.ForgetRun();
    plyWave->Notify = true;
    plyWave->UseDevices(StoredSoundDevice(false), StoredSoundDevice(true));
}

void TfrmMain::SetPlayerFileName(const std::string& path) {
    plyWave->FileName = QFile::decodeName(QByteArray::fromStdString(path));
}

void TfrmMain::DoRecord() { transport_.Press(TransportKey::Record); }
void TfrmMain::DoPlay() { transport_.Press(TransportKey::Play); }
void TfrmMain::DoStop() { transport_.Press(TransportKey::Stop); }
void TfrmMain::DoPause() { transport_.Press(TransportKey::Pause); }
void TfrmMain::DoEject() { transport_.Press(TransportKey::Eject); }

void TfrmMain::plyWaveNotify() {
    transport_.DeviceReported();
    plyWave->Notify = true;
}

std::optional<std::string> TfrmMain::ChooseTapeFile() {
    if (!dlgOpen.Execute()) return std::nullopt;
    return dlgOpen.FileName;
}

void TfrmMain::LoadTape(const std::string& path) {
    InputFile = path;
    const QString label = QFileInfo(QFile::decodeName(QByteArray::fromStdString(InputFile))).fileName().toUpper();
    txtInput->setText(label);
    txtInput->setToolTip(label);
    txtInput->show();
    RebuildAudio = true;
}

void TfrmMain::ChoosePlayStart(int file) {
    if (file == playStart_) return;
    playStart_ = file;
    RebuildAudio = true;
}

void TfrmMain::FillPlayFromMenu() {
    mnuPlayFrom->clear();
    std::optional<TapeContents> contents;
    if (transport_.CanPlayFrom()) contents = ReadTapeContents(PathFromUtf8(InputFile));
    const std::vector<std::string> items = contents ? PlayFromItems(*contents, Speed()) : std::vector<std::string>{};
    int file = 1;
    for (const std::string& item : items) {
        // A name's & would otherwise mark the next letter as the item's key.
        QAction* action =
            mnuPlayFrom->addAction(QString::fromStdString(item).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, file] { PlayFromFile(file); });
        ++file;
    }
    mnuPlayFrom->menuAction()->setEnabled(!items.empty());
}

void TfrmMain::HideTapeLabel() {
    txtInput->hide();
    txtInput->setText(QString());
}

void TfrmMain::HideOutputBox() {
    if (outputBox_) outputBox_->hide();
}

void TfrmMain::ShowKey(TransportKey key, bool on) {
    TEpButton* button = Buttons()[static_cast<std::size_t>(key)];
    if (on) {
        EnableButton(button);
    } else {
        DisableButton(button);
    }
}

void TfrmMain::ShowKeyHint(TransportKey key, const std::string& hint) {
    Buttons()[static_cast<std::size_t>(key)]->setToolTip(QString::fromStdString(hint));
}

// The device's errors are caught by the controller, not left to the
// application's error display: they must not unwind through Qt's own frames,
// which are built without exception support and would skip their clean-up.
void TfrmMain::ShowDeviceError(const std::string& message) {
    ShowErrorBox(QString::fromStdString(message), DialogParent());
}

}  // namespace zoka

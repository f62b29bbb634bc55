// The deck's transport: the five key actions prepare files and command the
// sound device; what the deck shows about a run, and the work at its end,
// follows the device's reports in plyWaveNotify.
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include "deck/ep_button.h"
#include "deck/frm_main.h"
#include "deck/frm_progress.h"
#include "deck/sound_device.h"
#include "deck/startup.h"

namespace zoka {

namespace {

// Runs device commands, showing an error of the device the way the
// application shows any error that escapes a handler: in a message box with
// the application's title, after which the program goes on. The error is
// caught here because it must not unwind through Qt's own frames, which are
// built without exception support and would skip their clean-up.
template <class Commands>
void ShowingDeviceErrors(Commands&& commands) {
    try {
        commands();
    } catch (const SoundDeviceError& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}

}  // namespace

void TfrmMain::SetSoundDevice(WaveDevice* device) {
    delete plyWave;
    plyWave = device;
    plyWave->setParent(this);
    connect(plyWave, &WaveDevice::OnNotify, this, &TfrmMain::plyWaveNotify);
    plyWave->Tag = kRunIdle;
    plyWave->Notify = true;
}

void TfrmMain::SetPlayerFileName(const std::string& path) {
    plyWave->FileName = QFile::decodeName(QByteArray::fromStdString(path));
}

void TfrmMain::DoPlay() {
    // The PLAY that started a build plays when the build is done.
    if (building_) return;

    if (!btnEject->isEnabled()) {
        if (!dlgOpen.Execute()) return;
        InputFile = dlgOpen.FileName;
        const QString label = QFileInfo(QFile::decodeName(QByteArray::fromStdString(InputFile))).fileName().toUpper();
        txtInput->setText(label);
        txtInput->setToolTip(label);
        txtInput->show();
        DisableButton(btnRecord);
        EnableButton(btnEject);
        EmptyLog();
        RebuildAudio = true;
    }

    if (RebuildAudio && !BuildAudio()) return;

    if (!plyWave->FileName.isEmpty()) {
        ShowingDeviceErrors([this] {
            plyWave->Open();
            plyWave->Play();
        });
    }
}

void TfrmMain::DoRecord() {
    // RECORD is off while a tape is loaded; the file being built is the
    // one a recording would start from.
    if (building_) return;
    if (!CreateRecordingFile()) return;
    DisableButton(btnPlay);
    EnableButton(btnEject);
    if (!plyWave->FileName.isEmpty()) {
        ShowingDeviceErrors([this] {
            plyWave->Open();
            plyWave->StartRecording();
        });
    }
}

void TfrmMain::DoStop() {
    if (building_ || plyWave->FileName.isEmpty()) return;
    ShowingDeviceErrors([this] { plyWave->Stop(); });
}

void TfrmMain::DoPause() {
    if (building_ || plyWave->FileName.isEmpty()) return;
    ShowingDeviceErrors([this] {
        switch (plyWave->Tag) {
            case kRunRecording:
            case kRunPlaying: plyWave->Pause(); break;
            case kRunRecordingPaused:
            case kRunPlayingPaused: plyWave->Resume(); break;
            default: break;
        }
    });
}

void TfrmMain::DoEject() {
    // Taken when the build is done, which then plays nothing.
    if (building_) {
        ejectAfterBuild_ = true;
        return;
    }
    EnableButton(btnRecord);
    EnableButton(btnPlay);
    DisableButton(btnEject);
    txtInput->hide();
    txtInput->setText(QString());
    if (frmProgress != nullptr) frmProgress->hide();
    EmptyLog();
}

void TfrmMain::plyWaveNotify() {
    ShowingDeviceErrors([this] { HandleDeviceReport(); });
    plyWave->Notify = true;
}

void TfrmMain::HandleDeviceReport() {
    // A report that comes after the device was closed (the close's own, for
    // one) changes nothing.
    if (plyWave->IsOpen()) {
        switch (plyWave->Mode()) {
            case DeviceMode::Stopped:
                ReportLine("<<STOPPED>>");
                switch (plyWave->Tag) {
                    case kRunRecording:
                    case kRunRecordingPaused: {
                        EnableButton(btnRecord);
                        EnableButton(btnEject);
                        DisableButton(btnStop);
                        DisableButton(btnPause);
                        plyWave->Save();
                        plyWave->Close();
                        DecodeRecording();
                        break;
                    }
                    case kRunPlaying:
                    case kRunPlayingPaused:
                        EnableButton(btnPlay);
                        EnableButton(btnEject);
                        DisableButton(btnStop);
                        DisableButton(btnPause);
                        plyWave->Close();
                        break;
                    default: break;
                }
                break;
            case DeviceMode::Playing:
            case DeviceMode::Recording: {
                const bool playing = plyWave->Mode() == DeviceMode::Playing;
                ReportLine(playing ? "<<PLAYING...>>" : "<<RECORDING...>>");
                plyWave->Tag = playing ? kRunPlaying : kRunRecording;
                DisableButton(btnRecord);
                DisableButton(btnPlay);
                DisableButton(btnEject);
                EnableButton(btnStop);
                EnableButton(btnPause);
                break;
            }
            case DeviceMode::Paused:
                if (plyWave->Tag == kRunRecording) {
                    plyWave->Tag = kRunRecordingPaused;
                    ReportLine("<<PAUSED>>");
                } else if (plyWave->Tag == kRunPlaying) {
                    plyWave->Tag = kRunPlayingPaused;
                    ReportLine("<<PAUSED>>");
                }
                break;
            default: break;
        }
    }
}

}  // namespace zoka

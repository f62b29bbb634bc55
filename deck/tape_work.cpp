// The deck's tape work: building a tape's audio, preparing and decoding a
// recording, and the three conversions of the menu.
#include "conversion/building.h"
#include "conversion/extraction.h"
#include "deck/frm_main.h"
#include "tape/conversion.h"
#include "tape/recovery.h"

namespace zoka {

namespace {

constexpr const char* kWaveName = "~zokamp.wav";
constexpr std::int16_t kBlockAlign = 1;
constexpr std::int16_t kChannels = 1;

// Set while the audio of a tape is built; the build lets the event queue run.
class BuildingFlag {
public:
    explicit BuildingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BuildingFlag() { flag_ = false; }
    BuildingFlag(const BuildingFlag&) = delete;
    BuildingFlag& operator=(const BuildingFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

bool TfrmMain::BuildAudio() {
    const TapeSpeed speed = Speed();
    bool built = false;
    {
        BuildingFlag building(building_);
        Conversion conversion(InputFile, kWaveName, kSampleRate, kBlockAlign, kChannels);
        conversion.TapeToWave();
        built = conversion.Tape.Valid && conversion.Valid;
    }
    // A speed chosen during the build is for the next PLAY.
    if (built && Speed() == speed) RebuildAudio = false;
    if (ejectAfterBuild_) {
        ejectAfterBuild_ = false;
        DoEject();
        return false;
    }
    return built;
}

bool TfrmMain::CreateRecordingFile() {
    Conversion conversion(kWaveName, kSampleRate, kBlockAlign, kChannels);
    EmptyLog();
    ReportLine("Generating file:");
    ReportLine("TEMP");
    ReportLine("..File type: TEMP");
    ReportLine("..Buiding audio...");
    conversion.CreateOutput();
    if (!conversion.Valid) return false;
    ReportLine("..Audio built");
    ReportLine("Generating complete");
    // The header alone fixes the format of the recording.
    conversion.FileHandle.Close();
    conversion.SetPlayerFile();
    return true;
}

void TfrmMain::DecodeRecording() {
    Conversion recording(TempWaveFile);
    recording.WaveToTape();
}

void TfrmMain::mnuExtractClick() { ExtractTapeFile(); }

void TfrmMain::mnuBuildClick() { BuildTapeFile(); }

void TfrmMain::mnuRecoverClick() { RecoverRecordingFile(); }

}  // namespace zoka

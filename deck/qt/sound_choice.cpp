// Settings > Sound output and Sound input: the sound server's devices, the
// server's default first, the choice remembered between runs.
#include <QActionGroup>
#include <QMenu>

#include "deck/qt/deck_size.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/pulse_stream.h"
#include "deck/qt/sound_choice.h"

namespace zoka {

namespace {

// The one store behind both functions below, for output and input alike.
SettingsFileStore settingsFile;

}  // namespace

std::string StoredSoundDevice(bool input) { return DeckSettings(settingsFile).SoundDevice(input); }

void StoreSoundDevice(bool input, const std::string& name) { DeckSettings(settingsFile).SetSoundDevice(input, name); }

void TfrmMain::CreateSoundMenus() {
    mnuOutput = mnuSettings->addMenu(QStringLiteral("Sound output"));
    mnuOutput->setObjectName(QStringLiteral("mnuOutput"));
    mnuInput = mnuSettings->addMenu(QStringLiteral("Sound input"));
    mnuInput->setObjectName(QStringLiteral("mnuInput"));
    // Filling at each opening keeps the list in step with devices that come and go.
    connect(mnuOutput, &QMenu::aboutToShow, this, [this] { FillSoundMenu(false); });
    connect(mnuInput, &QMenu::aboutToShow, this, [this] { FillSoundMenu(true); });
}

// Rebuilds one menu from the server's present devices and the stored choice.
void TfrmMain::FillSoundMenu(bool input) {
    QMenu* menu = input ? mnuInput : mnuOutput;
    menu->clear();
    std::vector<PulseDevice> devices;
    std::string fallback;
    std::string error;
    if (!PulseStream::ListDevices(input, devices, fallback, error)) {
        // A disabled entry explains the failure, where an empty menu would show nothing.
        menu->addAction(QStringLiteral("No sound server answers"))->setEnabled(false);
        return;
    }
    const std::string chosen = StoredSoundDevice(input);
    // An action group is exclusive by default, so one device at most is checked.
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& caption, const std::string& name) {
        QAction* item = menu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(name == chosen);
        item->setData(QString::fromStdString(name));
        group->addAction(item);
        // The name is captured by copy, since the device list is gone by the time the item is
        // clicked.
        connect(item, &QAction::triggered, this, [this, input, name] { ChooseSoundDevice(input, name); });
    };
    // The empty name stands for the default and is checked when nothing was chosen.
    add(QStringLiteral("System default"), {});
    menu->addSeparator();
    // An empty choice counts as found, so the default never gets a "not found" entry.
    bool found = chosen.empty();
    for (const PulseDevice& device : devices) {
        add(QString::fromStdString(device.Description), device.Name);
        found = found || device.Name == chosen;
    }
    // Remembered, but not there now: runs use the default until it is back.
    if (!found) add(QStringLiteral("%1 (not found)").arg(QString::fromStdString(chosen)), chosen);
}

void TfrmMain::ChooseSoundDevice(bool input, const std::string& name) {
    StoreSoundDevice(input, name);
    // Both names are read back after storing, because UseDevices takes the pair and the other
    // direction must keep its choice.
    plyWave->UseDevices(StoredSoundDevice(false), StoredSoundDevice(true));
}

}  // namespace zoka

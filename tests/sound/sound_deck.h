// The deck and its output box with the program's own sound device, in a
// folder of their own, for the tests on the sound server.
#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "transport/transport_fixture.h"

namespace zoka::test {

// The deck and its output box with the program's own sound device.
class SoundDeck {
public:
    SoundDeck() : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder_.path());
        deck = std::make_unique<TfrmMain>();
        progress = std::make_unique<TfrmProgress>(*deck);
        deck->SetOutputBox(progress.get());
    }
    ~SoundDeck() {
        std::error_code ignored;
        std::filesystem::remove(deck->TempDir() + "~zokamp.wav", ignored);
        std::filesystem::remove(deck->TempDir() + "~zokamp.tap", ignored);
        progress.reset();
        deck.reset();
        QDir::setCurrent(previous_);
    }
    SoundDeck(const SoundDeck&) = delete;
    SoundDeck& operator=(const SoundDeck&) = delete;

    QString File(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }
    QStringList Log() const { return progress->Lines(); }
    void Press(TEpButton* key) { key->mnuItem->trigger(); }

    std::unique_ptr<TfrmMain> deck;
    std::unique_ptr<TfrmProgress> progress;

private:
    QString previous_;
    QTemporaryDir folder_;
};

}  // namespace zoka::test

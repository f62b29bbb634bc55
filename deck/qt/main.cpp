// ZOKA: the deck. Takes --version, --help or a tape file to load; ends
// with exit code 0.
#include <iostream>

#include <QObject>

#include "deck/qt/frm_main.h"
#include "deck/qt/platform/single_instance.h"
#include "deck/qt/startup.h"
#include "operations/temp_folder.h"

int main(int argc, char** argv) {
    if (const auto code = zoka::AnswerInformationOption(argc, argv, std::cout)) return *code;
    zoka::PreferX11Platform();
    zoka::ZokaApplication application(argc, argv);
    zoka::ConfigureApplication(application);

    // Made full before anything can change the current folder.
    const QString tape = zoka::TapeFileArgument(QCoreApplication::arguments());
    zoka::SingleInstance instance(zoka::InstanceFolder());
    if (!instance.IsFirstCopy()) {
        instance.AskFirstCopyToShow(tape);
        return 0;
    }

    // What command-line runs killed outright left behind; the deck's own
    // temporary files are not in run folders and stay.
    zoka::RemoveRunFoldersOfEndedProcesses();
    const auto windows = zoka::CreateDeckWindows([](const QString& message) { zoka::ShowErrorBox(message); });
    if (!windows) return 0;
    zoka::TfrmMain& deck = *windows->Main;
    application.ShowErrorsOver(&deck);
    QObject::connect(&instance, &zoka::SingleInstance::OpenRequested, &deck, &zoka::TfrmMain::OpenTapeFile);
    QObject::connect(&instance, &zoka::SingleInstance::ShowRequested, &deck, &zoka::TfrmMain::BringToFront);
    QObject::connect(&deck, &zoka::TfrmMain::Closed, &application, &QApplication::quit);
    deck.EndProcess = [&instance, previous = deck.EndProcess](int code) {
        instance.Release();
        previous(code);
    };
    deck.show();
    if (!tape.isEmpty()) deck.OpenTapeFile(tape);
    application.exec();
    return 0;
}

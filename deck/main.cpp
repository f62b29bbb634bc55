// ZOKA: the deck. Takes no arguments but --version and --help; ends with
// exit code 0.
#include <iostream>

#include <QObject>

#include "deck/frm_main.h"
#include "deck/platform/single_instance.h"
#include "deck/startup.h"

// The command line's information options are answered before anything of Qt is built, and the
// platform is chosen before the application object, whose construction settles it. A copy that is
// not the first asks the running one to show itself and ends.
int main(int argc, char** argv) {
    if (const auto code = zoka::AnswerInformationOption(argc, argv, std::cout)) return *code;
    zoka::PreferX11Platform();
    zoka::ZokaApplication application(argc, argv);
    zoka::ConfigureApplication(application);

    zoka::SingleInstance instance(zoka::InstanceFolder());
    if (!instance.IsFirstCopy()) {
        instance.AskFirstCopyToShow();
        return 0;
    }

    const auto windows = zoka::CreateDeckWindows([](const QString& message) { zoka::ShowErrorBox(message); });
    if (!windows) return 0;
    zoka::TfrmMain& deck = *windows->Main;
    application.ShowErrorsOver(&deck);
    QObject::connect(&instance, &zoka::SingleInstance::ShowRequested, &deck, &zoka::TfrmMain::BringToFront);
    QObject::connect(&deck, &zoka::TfrmMain::Closed, &application, &QApplication::quit);
    // The earlier handler is captured before the assignment replaces it, so the instance is
    // released first and the handler then gets the same code.
    deck.EndProcess = [&instance, previous = deck.EndProcess](int code) {
        instance.Release();
        previous(code);
    };
    deck.show();
    application.exec();
    return 0;
}

/*
 * Holds the steps that take the program from its command line to its windows. PreferX11Platform
 * has to run before the application object is constructed, because Qt reads the platform choice
 * then. The windows are built as one set that either exists whole or not at all, and a failure
 * there goes to the caller's function. Errors that escape later, inside the event loop, are caught
 * in notify and shown over the deck once ShowErrorsOver has named it.
 */
#include "deck/qt/startup.h"

#include <exception>
#include <filesystem>
#include <vector>
#include <string_view>

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

#include "deck/core/deck_arguments.h"
#include "deck/qt/frm_about.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"

namespace zoka {

ZokaApplication::ZokaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZokaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // The deck_ pointer is a QPointer and turns null when the deck is destroyed, so a late
        // error still gets a box, only without an owner.
        ShowErrorBox(QString::fromUtf8(error.what()), deck_ ? deck_->DialogParent() : nullptr);
    }
    return false;
}

void ZokaApplication::ShowErrorsOver(TfrmMain* deck) { deck_ = deck; }

// Only argv[1] is looked at: "zoka --help x" prints the usage, while "zoka x --help" gives
// nullopt.
std::optional<int> AnswerInformationOption(int argc, char** argv, std::ostream& out) {
    if (argc < 2) return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--version") {
        out << "zoka " << ZOKA_VERSION << '\n';
        return 0;
    }
    if (option == "--help" || option == "-h") {
        out << "Usage: zoka [--version | --help | TAPE-FILE]\n\n"
               "The ZOKA tape deck: plays, records, splits and builds Enterprise 128\n"
               "tape files. Started without arguments it opens the deck, or brings the\n"
               "copy already running to the front. Given a tape file, the deck loads it,\n"
               "ready for PLAY (a running deck loads it unless it is playing or\n"
               "recording). The same operations without a window: zoka-tape --help.\n";
        return 0;
    }
    return std::nullopt;
}

QString TapeFileArgument(const QStringList& arguments) {
    std::vector<std::filesystem::path> paths;
    for (const QString& argument : arguments) paths.emplace_back(QFile::encodeName(argument).toStdString());
    // The vector of paths selects the other overload, so this is no recursion. Encoding and
    // decoding both go through QFile, so a name comes back in the form it had.
    const std::optional<std::filesystem::path> tape = TapeFileArgument(paths);
    if (!tape) return {};
    return QFile::decodeName(QByteArray::fromStdString(tape->string()));
}

void PreferX11Platform() {
    // A variable that is set but empty still counts as a choice.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    // Both displays must be named: without DISPLAY there is no X server for xcb to reach, and the
    // program would not start.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void ConfigureApplication(QApplication& application) {
    application.setOrganizationName(QStringLiteral("ZOKA"));
    application.setApplicationName(QStringLiteral("ZOKA"));
    application.setApplicationVersion(QStringLiteral(ZOKA_VERSION));
    application.setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    application.setDesktopFileName(QString::fromUtf8(kDesktopId));
    application.setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    // The deck's own "Close" ends the program, or closing the deck itself.
    application.setQuitOnLastWindowClosed(false);
}

void ShowErrorBox(const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), message, QMessageBox::Ok, parent);
    box.exec();
}

// Defined here because unique_ptr needs the complete window types, which the header only declares.
// The two boxes were built on a reference to the deck, so it goes last.
DeckWindows::~DeckWindows() {
    About.reset();
    Progress.reset();
    Main.reset();
}

std::unique_ptr<DeckWindows> CreateDeckWindows(const std::function<void(const QString&)>& showError) {
    auto windows = std::make_unique<DeckWindows>();
    try {
        windows->Main = std::make_unique<TfrmMain>();
        windows->Progress = std::make_unique<TfrmProgress>(*windows->Main);
        windows->About = std::make_unique<TfrmAbout>(*windows->Main);
        windows->Main->SetOutputBox(windows->Progress.get());
        windows->Main->SetAboutBox(windows->About.get());
    } catch (const std::exception& error) {
        // Half-built windows go before the message appears, and the caller receives a null
        // pointer.
        windows.reset();
        showError(QString::fromUtf8(error.what()));
    }
    return windows;
}

}  // namespace zoka

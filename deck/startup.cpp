/*
 * Sets up the Qt application and builds the deck's windows. A std::exception escaping an event
 * handler, or thrown while the windows are made, ends in an error message instead of unwinding
 * further. The other two windows are built on the main one, so it is made first and destroyed
 * last.
 */
#include "deck/startup.h"

#include <exception>

#include <QIcon>
#include <QMessageBox>
#include <QScreen>

#include "deck/frm_about.h"
#include "deck/frm_main.h"
#include "deck/frm_progress.h"

namespace zoka {

ZokaApplication::ZokaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZokaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()), deck_ ? deck_->DialogParent() : nullptr);
    }
    // An event whose handler threw is reported to Qt as not handled.
    return false;
}

void ZokaApplication::ShowErrorsOver(TfrmMain* deck) { deck_ = deck; }

void PreferX11Platform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    // Takes effect only if set before the QApplication is constructed, when Qt picks its platform.
    // With either display variable empty, the choice stays with Qt.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void ConfigureApplication(QApplication& application) {
    application.setOrganizationName(QStringLiteral("ZOKA"));
    application.setApplicationName(QStringLiteral("ZOKA"));
    application.setApplicationVersion(QStringLiteral("2.1"));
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
        // Windows already made go before the message appears: if TfrmAbout throws, Progress and
        // then Main are destroyed, and the caller gets null.
        windows.reset();
        showError(QString::fromUtf8(error.what()));
    }
    return windows;
}

}  // namespace zoka

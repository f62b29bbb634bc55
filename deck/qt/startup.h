// The program's start: the application object, the one-copy rule, the
// three windows in their order, and the display of errors that nothing
// else handles.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include <QApplication>
#include <QPointer>
#include <QString>

namespace zoka {

class TfrmMain;
class TfrmProgress;
class TfrmAbout;

// "--version" and "--help" (or "-h") as the first argument are answered on
// `out` before the application object exists, so before any window or the
// one-copy rule: gives the exit code then, or nothing when the deck starts.
std::optional<int> AnswerInformationOption(int argc, char** argv, std::ostream& out);

// The application title, shown on the taskbar and on message boxes.
inline constexpr char kApplicationTitle[] = "ZOKA " ZOKA_VERSION;
// The id of the desktop file, the program's icon and its AppStream entry:
// reverse-DNS of the home page, as AppStream asks of a desktop application.
inline constexpr char kDesktopId[] = "com.enterpriseforever.zoka";

// An application whose message loop shows an error that escapes an event
// handler in a message box, and goes on.
class ZokaApplication : public QApplication {
public:
    ZokaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The deck whose dialog parent owns those message boxes; none until set.
    void ShowErrorsOver(TfrmMain* deck);

private:
    QPointer<TfrmMain> deck_;
};

// The tape file given on the command line (`arguments` as the application
// has them, the program first): the first argument that is not an option,
// or the one after "--", as a full path. Empty when there is none.
QString TapeFileArgument(const QStringList& arguments);

// On Wayland a program may not place its own windows, and the deck places
// itself: ask for X11 when it can be had and no platform was chosen.
void PreferX11Platform();

// Names, title and icon of the application.
void ConfigureApplication(QApplication& application);

// A message box with the application title and one OK button, owned by
// `parent` when there is one.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr);

// The program's windows, destroyed in the reverse order of creation.
struct DeckWindows {
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmProgress> Progress;
    std::unique_ptr<TfrmAbout> About;
    ~DeckWindows();
};

// Creates the deck, then the output box, then the About box, each knowing
// the others. An error on the way is handed to `showError` and gives no
// windows at all.
std::unique_ptr<DeckWindows> CreateDeckWindows(const std::function<void(const QString&)>& showError);

}  // namespace zoka

// An error that escapes an event handler is shown in a message box with
// the application's title, and the program goes on.
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "deck/core/platform_error.h"
#include "deck/qt/startup.h"

namespace {

// Raises an error from its event handler, as the sound device does when it
// can't be opened.
class Failing : public QObject {
public:
    int Handled = 0;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++Handled;
        throw zoka::PlatformError("The device is busy.");
    }
};

}  // namespace

class ApplicationErrorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anErrorInAHandlerIsShownAndTheLoopGoesOn() {
        Failing failing;
        QStringList shown;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->accept();
            }
        });
        answer.start(20);

        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTRY_COMPARE(failing.Handled, 2);
        QTRY_COMPARE(shown, (QStringList{"ZOKA 2.1: The device is busy.", "ZOKA 2.1: The device is busy."}));
    }
};

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    zoka::ZokaApplication application(argc, argv);
    zoka::ConfigureApplication(application);
    ApplicationErrorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_error_test.moc"

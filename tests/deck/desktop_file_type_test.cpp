// The file type of tape files: written for the user when "*.tap" has no
// type yet, in a form that the desktop's MIME database accepts, and never
// over another program's type.
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "deck/qt/platform/desktop_integration.h"
#include "deck_test_support.h"

namespace {

// Another program's type for tape files.
constexpr char kOtherTapeType[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-other-tape\"><comment>Other tape</comment>"
    "<glob pattern=\"*.tap\"/></mime-type>\n"
    "</mime-info>\n";

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class DesktopFileTypeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before anything in this process reads the MIME database.
    void anotherProgramsTypeForTapeFilesIsLeftAlone() {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString packages = dataHome + QStringLiteral("/mime/packages/");
        QVERIFY(QDir().mkpath(packages));
        QFile other(packages + QStringLiteral("other-tape.xml"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(kOtherTapeType);
        other.close();
        QVERIFY(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).contains(dataHome));

        QVERIFY(zoka::TapeFilesHaveAType());
        zoka::RegisterTapeFileType();
        QVERIFY(!QFile::exists(packages + QStringLiteral("application-x-enterprise-tape.xml")));
        QCOMPARE(QMimeDatabase().mimeTypeForFile(QStringLiteral("game.tap"), QMimeDatabase::MatchExtension).name(),
                 QStringLiteral("application/x-other-tape"));
    }

    void theWrittenTypeIsAcceptedByTheMimeDatabase() {
        if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
            QSKIP("update-mime-database (shared-mime-info) is not installed");
        }
        QTemporaryDir dataHome;
        QCOMPARE(zoka::WriteTapeFileType(dataHome.path()), QString());
        const QDir mime(dataHome.filePath(QStringLiteral("mime")));
        // The tool compiled our package: the type, its glob and its magic.
        QVERIFY(mime.exists(QStringLiteral("application/x-enterprise-tape.xml")));
        QVERIFY(ReadFile(mime.filePath(QStringLiteral("globs2"))).contains("application/x-enterprise-tape:*.tap"));
        QVERIFY(ReadFile(mime.filePath(QStringLiteral("magic"))).contains("ENTERPRISE 128K TAPE FILE"));
        QVERIFY(ReadFile(mime.filePath(QStringLiteral("icons")))
                    .contains("application/x-enterprise-tape:application-x-enterprise-tape"));
        const QImage icon(
            dataHome.filePath(QStringLiteral("icons/hicolor/32x32/mimetypes/application-x-enterprise-tape.png")));
        QCOMPARE(icon.size(), QSize(32, 32));
    }

    void aFolderThatCannotBeWrittenIsReportedNotFatal() {
        QTemporaryDir dataHome;
        // A file where the folder "mime" should be.
        QFile blocker(dataHome.filePath(QStringLiteral("mime")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!zoka::WriteTapeFileType(dataHome.path()).isEmpty());
    }
};

ZOKA_DECK_TEST_MAIN(DesktopFileTypeTest)
#include "desktop_file_type_test.moc"

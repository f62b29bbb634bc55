/*
 * Keeps the program's settings under the name ZOKA and gives names ending in .tap a file type for
 * the current user. StoreProgramPath and HomePageAddress share those settings, so both must open
 * them with the same names and key. RegisterTapeFileType asks the MIME database first, then writes
 * registry classes on Windows or calls WriteTapeFileType elsewhere. Errors of the file type travel
 * as text, an empty string meaning success, while StoreProgramPath throws.
 */
#include "deck/qt/platform/desktop_integration.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include "deck/core/platform_error.h"

namespace zoka {

namespace {

constexpr char kHomePageKey[] = "HomePage";

// Copies a resource into `target`, replacing it only once it is complete.
QString CopyResource(const QString& resource, const QString& target) {
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly)) return QStringLiteral("can't read ") + resource;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        return QStringLiteral("can't create the folder of ") + target;
    }
    QSaveFile out(target);
    // The conditions run left to right, so commit() is reached only after a write that did not
    // fail; returning without it discards QSaveFile's temporary file.
    if (!out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 || !out.commit()) {
        return QStringLiteral("can't write ") + target + QStringLiteral(": ") + out.errorString();
    }
    return {};
}

}  // namespace

void StoreProgramPath(const QString& folder) {
    QSettings settings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA"));
    settings.setValue(QStringLiteral("Path"), QDir::toNativeSeparators(folder));
    // Only a missing key is filled in, so an address already stored survives later starts.
    if (!settings.contains(QString::fromUtf8(kHomePageKey))) {
        settings.setValue(QString::fromUtf8(kHomePageKey), QStringLiteral(ZOKA_HOME_PAGE));
    }
    // Pending values are written out here, so status() can report a failed write only afterwards.
    settings.sync();
    if (settings.status() != QSettings::NoError) throw PlatformError("Failed to set data for 'Path'");
}

QString HomePageAddress() {
    const QSettings settings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA"));
    return settings.value(QString::fromUtf8(kHomePageKey), QStringLiteral(ZOKA_HOME_PAGE)).toString();
}

bool TapeFilesHaveAType() {
    const QMimeDatabase types;
    // Only the name is matched, so no such file needs to exist.
    return !types.mimeTypesForFileName(QStringLiteral("tape.tap")).isEmpty();
}

QString WriteTapeFileType(const QString& dataHome) {
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString icon = QString::fromUtf8(kTapeIconName);
    // With dataHome /home/u/.local/share this writes
    // mime/packages/application-x-enterprise-tape.xml below it. It has to be there before the tool
    // runs, which compiles the packages under mimeFolder.
    QString error = CopyResource(QStringLiteral(":/") + icon + QStringLiteral(".xml"),
                                 mimeFolder + QStringLiteral("/packages/") + icon + QStringLiteral(".xml"));
    if (!error.isEmpty()) return error;
    error = CopyResource(QStringLiteral(":/TAPEICON.png"),
                         dataHome + QStringLiteral("/icons/hicolor/32x32/mimetypes/") + icon + QStringLiteral(".png"));
    if (!error.isEmpty()) return error;

    // Desktops read the compiled cache; without the tool the package file
    // still takes effect the next time the cache is rebuilt.
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (update.isEmpty()) return {};
    QProcess process;
    process.start(update, {mimeFolder});
    // A tool that can't start, crashes, takes over 30 seconds or exits with a nonzero code is a
    // failure; the copied files stay.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("update-mime-database failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    }
    return {};
}

void RegisterTapeFileType() {
    if (TapeFilesHaveAType()) return;
#ifdef Q_OS_WIN
    // Per-user classes: the same keys and values as the system-wide ones.
    QSettings classes(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"), QSettings::NativeFormat);
    // In the native format a slash separates subkeys and Default names a key's default value, so
    // this links .tap to the class tapfile.
    classes.setValue(QStringLiteral(".tap/Default"), QStringLiteral("tapfile"));
    classes.setValue(QStringLiteral(".tap/Content Type"), QStringLiteral("EP128k Tape File"));
    classes.setValue(QStringLiteral("tapfile/Default"), QStringLiteral("EP128k Tape File"));
    classes.setValue(QStringLiteral("tapfile/EditFlags"), QByteArray(4, '\0'));
    classes.setValue(QStringLiteral("tapfile/Shell/Default"), QString());
    classes.setValue(
        QStringLiteral("tapfile/DefaultIcon/Default"),
        QDir::toNativeSeparators(QDir::currentPath() + QStringLiteral("/ZOKA.exe")) + QStringLiteral(",2"));
    classes.sync();
    const QString error = classes.status() == QSettings::NoError ? QString() : QStringLiteral("registry not writable");
#else
    const QString error = WriteTapeFileType(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
#endif
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zoka: the file type of tape files was not registered: %s\n", qPrintable(error));
    }
}

}  // namespace zoka

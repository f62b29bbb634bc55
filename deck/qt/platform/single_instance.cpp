#include "deck/qt/platform/single_instance.h"

#include <QLocalSocket>

#include "operations/temp_folder.h"

namespace zoka {

namespace {

constexpr char kShowRequest[] = "show\n";
// "open " + the tape file's full path, percent-encoded so that any name
// fits on the one line, + "\n".
constexpr char kOpenRequest[] = "open ";
constexpr char kShowAnswer[] = "shown\n";
constexpr int kWaitMilliseconds = 3000;

}  // namespace

QString InstanceFolder() { return QString::fromStdString(PrivateTempFolder()); }

QString SingleInstance::LockFileName(const QString& folder) { return folder + QStringLiteral("ZOKA.lock"); }

QString SingleInstance::ServerName(const QString& folder) {
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return QStringLiteral("ZOKA-") + qEnvironmentVariable("USERNAME");
#else
    // A socket inside the private folder: no other user can take its name.
    return folder + QStringLiteral("ZOKA.socket");
#endif
}

SingleInstance::SingleInstance(const QString& folder) : folder_(folder) {
    if (folder_.isEmpty()) return;
    lock_ = std::make_unique<QLockFile>(LockFileName(folder_));
    // The lock is held as long as the first copy runs, however long: it is
    // stale only when its process is gone.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        first_ = lock_->error() != QLockFile::LockFailedError;
        lock_.reset();
        return;
    }
    // The lock is ours, so a socket left over is from a copy that crashed.
    QLocalServer::removeServer(ServerName(folder_));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    server_.listen(ServerName(folder_));
}

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Release() {
    server_.close();
    if (lock_) lock_->unlock();
    lock_.reset();
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray request = socket->readLine();
            const bool open = request.startsWith(kOpenRequest) && request.endsWith('\n');
            if (open) {
                const QByteArray path = request.mid(qsizetype(sizeof kOpenRequest) - 1).chopped(1);
                Q_EMIT OpenRequested(QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
            }
            if (open || request == kShowRequest) {
                Q_EMIT ShowRequested();
                socket->write(kShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::AskFirstCopyToShow(const QString& tape) {
    if (folder_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(ServerName(folder_));
    if (!socket.waitForConnected(kWaitMilliseconds)) return false;
    socket.write(tape.isEmpty() ? QByteArray(kShowRequest)
                                : QByteArray(kOpenRequest) + tape.toUtf8().toPercentEncoding() + '\n');
    if (!socket.waitForBytesWritten(kWaitMilliseconds)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMilliseconds)) return false;
    }
    return socket.readLine() == kShowAnswer;
}

}  // namespace zoka

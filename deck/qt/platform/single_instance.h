// One running copy of the deck per user. The first copy holds a lock file
// for as long as it runs and listens on a local socket; a later start finds
// the lock taken, asks the first copy to show itself (and to load the tape
// file it was given) and ends.
#pragma once

#include <memory>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace zoka {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder` holds the lock file and the socket (a private folder of the
    // user, with a trailing separator); empty when there is none, and then
    // every start runs as a first copy.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    bool IsFirstCopy() const { return first_; }

    // For a later copy: asks the first copy to show itself, and to load the
    // tape file `tape` (a full path) when there is one. False when no first
    // copy answered (it may still be starting).
    bool AskFirstCopyToShow(const QString& tape = {});

    // Gives the lock and the socket up (before the process ends at once).
    void Release();

    // The lock file and socket names used in `folder`.
    static QString LockFileName(const QString& folder);
    static QString ServerName(const QString& folder);

Q_SIGNALS:
    // A later start asked this copy to show itself.
    void ShowRequested();
    // A later start was given the tape file `path`; ShowRequested follows.
    void OpenRequested(const QString& path);

private:
    void OnConnection();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    bool first_ = true;
};

// The private folder for the instance lock: zoka::PrivateTempFolder().
QString InstanceFolder();

}  // namespace zoka

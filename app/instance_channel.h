#pragma once
// A second launch brings the running window to the front: the running instance listens on a local
// socket beside its single-instance lock, and a second launch that finds the lock taken connects
// to it before it exits.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>

namespace tovaro {

// The socket of the instance that holds `lockFile`: the same name, ending ".socket".
QString InstanceChannelName(const std::filesystem::path& lockFile);

// Tells the instance listening on `name` to come to the front; false when none answers within
// `timeoutMs`. Needs no application object.
bool SignalRunningInstance(const QString& name, int timeoutMs = 2000);

class InstanceListener final : public QObject {
    Q_OBJECT
public:
    explicit InstanceListener(QObject* parent = nullptr);

    // Listens on `name`, replacing a socket left by an instance that ended without removing it (the
    // caller holds the lock, so no other instance listens there). False when it cannot listen: a
    // second launch then only exits.
    bool Listen(const QString& name);

signals:
    // A second launch asked for the window.
    void activationRequested();

private:
    void TakeConnections();

    QLocalServer server_;
};

} // namespace tovaro

#include "app/instance_channel.h"

#include <QLocalSocket>

#include "app/ui_helpers.h"

namespace tovaro {

QString InstanceChannelName(const std::filesystem::path& lockFile)
{
    std::filesystem::path socket = lockFile;
    socket.replace_extension(".socket");
    QString name = FromPath(socket);
#ifdef Q_OS_WIN
    // A named pipe on Windows: its name may hold no backslash; either separator gives the same name.
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        name.replace(c, QLatin1Char('_'));
#endif
    return name;
}

bool SignalRunningInstance(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("front\n");
    // Sent when every byte left: the wait itself may fail once the listener, having read them, closes
    // its end (a Windows pipe), or find nothing left to wait for.
    socket.waitForBytesWritten(timeoutMs);
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

InstanceListener::InstanceListener(QObject* parent) : QObject(parent)
{
    connect(&server_, &QLocalServer::newConnection, this, &InstanceListener::TakeConnections);
}

bool InstanceListener::Listen(const QString& name)
{
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(name);
}

// Any connection is the request; what it sends does not matter.
void InstanceListener::TakeConnections()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
        emit activationRequested();
    }
}

} // namespace tovaro

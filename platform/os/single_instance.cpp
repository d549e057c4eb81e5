#include "platform/os/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace larkvale::os {

namespace {
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";
constexpr int kWaitMs = 2000;

QString userId()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_serverName(QDir(runtimeDirectory()).filePath(name + QLatin1Char('-') + userId()))
{
    // No socket options: with them Qt binds elsewhere and renames over an existing socket, which would let a
    // second start displace the first. The per-user runtime directory keeps other users out.
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
}

bool SingleInstance::becomePrimary()
{
    // Listening first: of two starts at the same moment only one can take the name.
    if (m_server.listen(m_serverName))
        return true;
    if (askRunningInstance())
        return false;
    // Nobody answers on the name: a crashed instance left its socket behind.
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kWaitMs);
    // The answer only confirms delivery; a connected instance counts as running either way.
    socket.waitForReadyRead(kWaitMs);
    return true;
}

void SingleInstance::serveConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            // A request is one short line; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShowRequest) {
                socket->write(kShowAnswer);
                emit showRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace larkvale::os

#include "platform/os/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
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
    return QString::number(::geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

#ifdef Q_OS_UNIX
// A real directory (not a link) of this user that nobody else may enter. `tighten`: a directory of ours that is
// open to others is closed first (only for the one we make ourselves).
bool isPrivateDirectory(const QString &path, bool tighten)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return tighten && ::chmod(native.constData(), 0700) == 0;
}

// The socket lives where no other user can put one first or listen in our place: the runtime directory when it is
// private, else our own directory under the temporary one. Empty when neither can be had.
QString privateDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(runtime, false))
        return runtime;
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("larkvale-") + userId());
    ::mkdir(QFile::encodeName(own).constData(), 0700); // an existing one is checked below
    return isPrivateDirectory(own, true) ? own : QString();
}

// The other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}
#else
QString privateDirectory()
{
    return QDir::tempPath();
}

bool peerIsThisUser(qintptr)
{
    return true;
}
#endif

QString serverPath(const QString &name)
{
    const QString dir = privateDirectory();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name + QLatin1Char('-') + userId());
}
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_serverName(serverPath(name))
{
    // No socket options: with them Qt binds elsewhere and renames over an existing socket, which would let a
    // second start displace the first. The private directory keeps other users out.
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
}

bool SingleInstance::becomePrimary()
{
    if (m_serverName.isEmpty()) {
        // Someone else holds the place of our directory: better two instances than none.
        qWarning("single instance: no private directory for the socket; running without the check");
        return true;
    }
    // Listening first: of two starts at the same moment only one can take the name.
    if (m_server.listen(m_serverName))
        return true;
    if (askRunningInstance())
        return false;
    // Nobody of ours answers on the name: a crashed instance left its socket behind.
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kWaitMs) || !peerIsThisUser(socket.socketDescriptor()))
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
        // Only our own user may ask us to come forward.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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

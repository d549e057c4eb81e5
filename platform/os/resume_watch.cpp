/*
 * Subscribes to logind's PrepareForSleep signal over D-Bus and turns its false argument into
 * resumed(). Each constructor settles a connection name and passes it to listen(), which records
 * whether the subscription took hold. The destructor looks the connection up again by that stored
 * name.
 */
#include "platform/os/resume_watch.h"

#include <QDBusConnection>

namespace larkvale::os {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

ResumeWatch::ResumeWatch(QObject *parent) : QObject(parent)
{
    m_connection = QDBusConnection::systemBus().name();
    listen(m_connection);
}

ResumeWatch::ResumeWatch(const QString &busAddress, QObject *parent) : QObject(parent)
{
    // The object's address in hexadecimal keeps the name distinct among live watches: an object at
    // 0x7f10 gets "larkvale-resume-7f10".
    m_connection = QStringLiteral("larkvale-resume-%1").arg(quintptr(this), 0, 16);
    QDBusConnection::connectToBus(busAddress, m_connection);
    listen(m_connection);
}

ResumeWatch::~ResumeWatch()
{
    QDBusConnection bus(m_connection);
    if (bus.isConnected())
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                       SLOT(onPrepareForSleep(bool)));
    // The system bus connection is shared by the whole process, so only a connection made for this
    // object is closed.
    if (m_connection != QDBusConnection::systemBus().name())
        QDBusConnection::disconnectFromBus(m_connection);
}

void ResumeWatch::listen(const QString &connectionName)
{
    QDBusConnection bus(connectionName);
    // By the service's name: a signal of that shape from any other sender on the bus is not taken.
    m_watching = bus.isConnected() && bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                                                  SLOT(onPrepareForSleep(bool)));
}

void ResumeWatch::onPrepareForSleep(bool sleeping)
{
    // The signal comes twice per sleep: true before it, false after waking.
    if (!sleeping)
        emit resumed();
}

} // namespace larkvale::os

#pragma once
// One running instance per user: a local socket named after the window; a second start asks the first to show itself.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace larkvale::os {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);

    // True when this process is now the one instance. False when another one answered; it has been asked to show
    // its window by then. A socket left behind by a crashed instance is cleared and taken over.
    bool becomePrimary();

    // The socket's full path: per user (named with the user id) in a directory only this user may enter (the
    // runtime directory, else our own one in the temporary directory). Empty when no such directory can be had;
    // then every start is primary.
    const QString &serverName() const { return m_serverName; }

signals:
    // Another start asked this instance to bring its window forward.
    void showRequested();

private:
    bool askRunningInstance();
    void serveConnection();

    QString m_serverName;
    QLocalServer m_server;
};

} // namespace larkvale::os

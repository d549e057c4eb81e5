#pragma once
// Tells when the machine's network changes (a link, an address or a route), from the kernel's routing socket;
// a burst of changes is told once. Elsewhere it stays silent.

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace larkvale::os {

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // A burst of kernel messages within this time is one change.
    static constexpr int kSettleMs = 300;

    // This process's network.
    explicit NetworkWatch(QObject *parent = nullptr);
    // A routing socket opened elsewhere (a test's network namespace); taken over.
    explicit NetworkWatch(int socket, QObject *parent = nullptr);
    ~NetworkWatch() override;

    // A routing socket subscribed to link, address and route changes, in the calling thread's network namespace;
    // -1 where there is none.
    static int openSocket();
    bool watching() const { return m_socket >= 0; }

signals:
    void changed();

private:
    void drain();

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
};

} // namespace larkvale::os

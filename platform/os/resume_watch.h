#pragma once
// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the system bus. Elsewhere it stays
// silent.

#include <QObject>
#include <QString>

namespace larkvale::os {

class ResumeWatch : public QObject {
    Q_OBJECT
public:
    // The system bus.
    explicit ResumeWatch(QObject *parent = nullptr);
    // A bus by its address (tests run their own); only logind's well-known name there is listened to.
    ResumeWatch(const QString &busAddress, QObject *parent = nullptr);
    ~ResumeWatch() override;

    // False when no bus could be reached: no resume is ever told.
    bool watching() const { return m_watching; }

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void listen(const QString &connectionName);

    QString m_connection;
    bool m_watching = false;
};

} // namespace larkvale::os

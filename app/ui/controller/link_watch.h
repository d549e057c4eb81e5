#pragma once
// Watches a verified tunnel from the proxy's statistics alone and says when an active check is due: no report for a
// while, bytes sent with nothing coming back, or nothing received for long. It adds no traffic of its own.

#include "app/api/vpn/statdata.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace larkvale {

struct LinkWatchTimes {
    std::chrono::milliseconds silentStats{5000}; // no statistics report for this long
    std::chrono::milliseconds unanswered{10000}; // bytes sent and nothing received since, for this long
    std::chrono::milliseconds idle{30000};       // nothing received for this long (so an idle tunnel is checked too)
};

class LinkWatch : public QObject {
    Q_OBJECT
public:
    // `due` is told why a check is due; the watch stops itself then, until started again.
    LinkWatch(LinkWatchTimes times, std::function<void(const char *why)> due, QObject *parent = nullptr);

    // From now on, against the next report's figures.
    void start();
    void stop();
    bool watching() const { return m_watching; }
    void onStatistics(const Statdata &data);

private:
    void fire(const char *why);

    std::function<void(const char *)> m_due;
    QTimer m_silence;
    QTimer m_unanswered;
    QTimer m_idle;
    bool m_watching = false;
    bool m_baseline = false;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
};

} // namespace larkvale

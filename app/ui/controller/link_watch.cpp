/*
 * Runs three single-shot timers against the proxy's running totals and calls back when one
 * expires. Reports fed to onStatistics() push the timers back, but only between start() and the
 * next stop() or expiry.
 */
#include "app/ui/controller/link_watch.h"

namespace larkvale {

LinkWatch::LinkWatch(LinkWatchTimes times, std::function<void(const char *why)> due, QObject *parent)
    : QObject(parent), m_due(std::move(due))
{
    const std::pair<QTimer *, std::chrono::milliseconds> timers[] = {
        {&m_silence, times.silentStats}, {&m_unanswered, times.unanswered}, {&m_idle, times.idle}};
    for (const auto &[timer, interval] : timers) {
        timer->setSingleShot(true);
        timer->setInterval(interval);
    }
    connect(&m_silence, &QTimer::timeout, this, [this] { fire("no statistics report"); });
    connect(&m_unanswered, &QTimer::timeout, this, [this] { fire("bytes sent, nothing received"); });
    connect(&m_idle, &QTimer::timeout, this, [this] { fire("idle"); });
}

void LinkWatch::start()
{
    stop();
    m_watching = true;
    m_baseline = false;
    m_silence.start();
    m_idle.start();
}

void LinkWatch::stop()
{
    m_watching = false;
    m_silence.stop();
    m_unanswered.stop();
    m_idle.stop();
}

void LinkWatch::onStatistics(const Statdata &data)
{
    if (!m_watching)
        return;
    m_silence.start();
    // The first report after start() only sets the baseline, so old totals never count as fresh
    // traffic.
    const bool received = m_baseline && data.tRecvData > m_received;
    const bool sent = m_baseline && data.tSentData > m_sent;
    // Totals that went down belong to a new proxy: they are the new baseline.
    if (!m_baseline || data.tRecvData < m_received || data.tSentData < m_sent)
        m_baseline = true;
    m_received = data.tRecvData;
    m_sent = data.tSentData;
    if (received) {
        m_unanswered.stop();
        m_idle.start();
    } else if (sent && !m_unanswered.isActive()) {
        // Not restarted while running, so the limit counts from the first unanswered send, however
        // many follow.
        m_unanswered.start();
    }
}

void LinkWatch::fire(const char *why)
{
    // Stopping comes first so that a start() made from inside the callback is not undone.
    stop();
    m_due(why);
}

} // namespace larkvale

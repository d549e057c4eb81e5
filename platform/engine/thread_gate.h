#pragma once
// Hands work to the thread of a QObject from any thread; work handed over after the object is gone is dropped.

#include <QObject>

#include <functional>
#include <mutex>

namespace larkvale::engine {

class ThreadGate {
public:
    explicit ThreadGate(QObject *target) : m_target(target) {}
    ThreadGate(const ThreadGate &) = delete;
    ThreadGate &operator=(const ThreadGate &) = delete;

    // Queues work on the target's thread. Work posted from one thread, or under one lock, runs in posting order.
    bool post(std::function<void()> work);
    // Called by the target before it goes away; later posts are refused.
    void close();

private:
    std::mutex m_mutex;
    QObject *m_target;
};

} // namespace larkvale::engine

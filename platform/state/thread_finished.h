#pragma once
// Waiting for a worker thread inside a coroutine.

#include <QThread>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace larkvale::state {

// Completes once the thread has finished. Polled, not awaited through QCoro's thread wait: that wait misses a thread
// that ends between its check and its connection, and the caller then never resumes.
inline QCoro::Task<void> threadFinished(QThread *thread)
{
    while (!thread->isFinished())
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}

} // namespace larkvale::state

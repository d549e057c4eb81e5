#pragma once
// Helpers for driving coroutines and the event loop from synchronous tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace larkvale::test {

// Runs the event loop until the task completes and returns its value (exceptions propagate).
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Spins the event loop until pred() holds or the time runs out; returns pred()'s last value.
inline bool spinUntil(const std::function<bool()> &pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Spins the event loop for the given time.
inline void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

} // namespace larkvale::test

// Assertions usable inside a coroutine body (gtest's ASSERT_* return void, which a coroutine cannot).
#define CO_ASSERT_TRUE(cond)                                                                                           \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            ADD_FAILURE() << "Expected true: " #cond;                                                                  \
            co_return;                                                                                                 \
        }                                                                                                              \
    } while (false)
#define CO_ASSERT_EQ(a, b)                                                                                             \
    do {                                                                                                               \
        const auto &_a = (a);                                                                                          \
        const auto &_b = (b);                                                                                          \
        if (!(_a == _b)) {                                                                                             \
            ADD_FAILURE() << "Expected equality of " #a " and " #b;                                                    \
            co_return;                                                                                                 \
        }                                                                                                              \
    } while (false)

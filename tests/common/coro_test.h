#pragma once
// Helpers for driving coroutines and the event loop from synchronous tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace larkvale::test {

namespace detail {
template<typename T>
QCoro::Task<void> captureTask(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &error, bool &done)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline QCoro::Task<void> captureTask(QCoro::Task<void> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
} // namespace detail

// Runs the event loop until the task completes and returns its value; its exception is rethrown here.
// (QCoro::waitFor never returns when a task throws before its first suspension.)
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::captureTask(std::move(task), error, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto runner = detail::captureTask(std::move(task), value, error, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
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

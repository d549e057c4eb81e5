#pragma once
// Helpers for driving coroutines and the event loop from synchronous tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace larkvale::test {

namespace detail {
template<typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template<> struct TaskOutcome<void> {
    std::exception_ptr error;
    bool done = false;
};

template<typename T> QCoro::Task<void> captureTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Runs the event loop until the task completes and returns its value; its exception is rethrown here.
// (QCoro::waitFor never returns when a task throws before its first suspension.) A task still pending after
// `limitMs` fails the test with an exception instead of hanging it; the pending task is left alone (leaked), as
// destroying it could let a late signal reach freed memory.
template<typename T> T runTask(QCoro::Task<T> &&task, int limitMs = 20000)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto runner = std::make_unique<QCoro::Task<void>>(detail::captureTask(std::move(task), outcome));
    QDeadlineTimer deadline(limitMs);
    QTimer wake; // ends the wait below when nothing else happens
    wake.setSingleShot(true);
    wake.start(limitMs);
    while (!outcome->done) {
        if (deadline.hasExpired()) {
            runner.release();
            throw std::runtime_error("the task did not finish within " + std::to_string(limitMs) + " ms");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Spins the event loop until pred() holds or the time runs out; returns pred()'s last value. A predicate that is
// costly to ask (it runs a program, say) is asked every `pollMs`.
inline bool spinUntil(const std::function<bool()> &pred, int timeoutMs = 5000, int pollMs = 1)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(pollMs);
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

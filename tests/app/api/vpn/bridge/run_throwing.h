#pragma once
// Runs a task to completion from a test and rethrows its failure. QCoro 0.8's waitFor never returns from a task
// that throws (its event loop is left running), so the failure is caught inside a coroutine first.

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace larkvale::test {

namespace detail {

template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome, bool *done, QEventLoop *loop)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

template<typename T>
T runThrowing(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        std::exception_ptr error;
        auto runner = detail::captureVoid(std::move(task), &error, &done, &loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        detail::Outcome<T> outcome;
        auto runner = detail::capture<T>(std::move(task), &outcome, &done, &loop);
        if (!done)
            loop.exec();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return std::move(*outcome.value);
    }
}

} // namespace larkvale::test

#pragma once
// Runs a task to its end from a synchronous test and rethrows its failure. QCoro 0.8's waitFor never returns when
// the task throws, so the failure is caught inside a coroutine first.

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace larkvale::test {

template<typename T>
QCoro::Task<std::optional<T>> captureFailure(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> captureFailure(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

template<typename T>
T runToEnd(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(captureFailure(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace larkvale::test

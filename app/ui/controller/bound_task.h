#pragma once
// Starting work from a screen or controller: the task is bound to a context object (nothing is called once it is
// gone) and its failure always becomes something the user or the log sees, never nothing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace larkvale {

// What a failure tells the user: the service's message for a GET, the text of a POST or download, and the general
// "Maybe No Internet,Please retry" (translated) for anything else.
QString failureText(std::exception_ptr error);
// "Maybe No Internet,Please retry" in the current language: what a failure without a message of its own says.
QString noInternetText();

using FailureHandler = std::function<void(const QString &text)>;

// The standard answer to a failure that nobody is shown (a screen passes its own, e.g. on_failure::notifyText).
namespace on_failure {
// Only the log: for work the user did not ask for (a background refresh).
void logOnly(const QString &text);
} // namespace on_failure

namespace detail {
void logFailure(std::exception_ptr error);

template<typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, QPointer<QObject> context, FailureHandler onFailure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logFailure(std::current_exception());
        if (context && onFailure)
            onFailure(text);
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> catching(QCoro::Task<void> task, QPointer<QObject> context, FailureHandler onFailure)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        const QString text = failureText(std::current_exception());
        logFailure(std::current_exception());
        if (context && onFailure)
            onFailure(text);
    }
    co_return false;
}
} // namespace detail

// Runs `task` without waiting. On success `onSuccess` gets its value (nothing for a void task); on failure
// `onFailure` gets the text (one of on_failure's, or the screen's own); neither is called once `context` is gone.
template<typename T, typename OnSuccess>
void startBound(QObject *context, QCoro::Task<T> task, OnSuccess onSuccess, FailureHandler onFailure)
{
    auto guarded = detail::catching(std::move(task), QPointer<QObject>(context), std::move(onFailure));
    if constexpr (std::is_void_v<T>) {
        QCoro::connect(std::move(guarded), context, [onSuccess = std::move(onSuccess)](bool ok) {
            if (ok)
                onSuccess();
        });
    } else {
        QCoro::connect(std::move(guarded), context, [onSuccess = std::move(onSuccess)](std::optional<T> &&value) {
            if (value)
                onSuccess(std::move(*value));
        });
    }
}

// Runs `task` without waiting, for its effect alone.
template<typename T> void startBound(QObject *context, QCoro::Task<T> task, FailureHandler onFailure)
{
    if constexpr (std::is_void_v<T>)
        startBound(
            context, std::move(task), [] {}, std::move(onFailure));
    else
        startBound(
            context, std::move(task), [](auto &&) {}, std::move(onFailure));
}

} // namespace larkvale

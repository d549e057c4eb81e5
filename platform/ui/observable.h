#pragma once
// A value that tells its watchers when it changes; each watcher lives only as long as its context object.

#include "platform/state/broadcast.h"

#include <concepts>
#include <functional>

namespace larkvale::ui {

template<typename T> class Observable {
public:
    using Callback = std::function<void(const T &)>;

    Observable() = default;
    explicit Observable(T initial) : m_value(std::move(initial)) {}
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    const T &value() const { return m_value; }
    const T &operator()() const { return m_value; }

    // Notifies only when the value differs (types without == always notify).
    void set(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value == m_value)
                return;
        }
        m_value = std::move(value);
        notify();
    }
    Observable &operator=(T value)
    {
        set(std::move(value));
        return *this;
    }

    // Changes the value in place and always notifies (lists and records edited in place).
    template<typename F> void update(F &&edit)
    {
        edit(m_value);
        notify();
    }

    // Changes the value in place without telling the watchers; the caller tells what changed some other way
    // (a list that names the one row it changed).
    template<typename F> void updateQuietly(F &&edit) { edit(m_value); }

    // Notifies with the current value even when nothing changed.
    void refresh() { notify(); }

    // Calls `callback` on every change until `context` is destroyed or unwatch(id) is called.
    int watch(QObject *context, Callback callback) { return m_changed.watch(context, std::move(callback)); }
    void unwatch(int id) { m_changed.unwatch(id); }
    // Watchers held; one whose context died is already gone.
    int watcherCount() const { return m_changed.watcherCount(); }

private:
    void notify() { m_changed.notify(m_value); }

    T m_value{};
    Broadcast<T> m_changed;
};

} // namespace larkvale::ui

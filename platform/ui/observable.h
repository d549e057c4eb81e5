#pragma once
// A value that tells its watchers when it changes; each watcher lives only as long as its context object.

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <vector>

namespace larkvale::ui {

template<typename T>
class Observable {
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
    template<typename F>
    void update(F &&edit)
    {
        edit(m_value);
        notify();
    }

    // Notifies with the current value even when nothing changed.
    void refresh() { notify(); }

    // Calls `callback` on every change until `context` is destroyed or unwatch(id) is called.
    int watch(QObject *context, Callback callback)
    {
        const int id = ++m_nextId;
        m_watchers.push_back(std::make_shared<Watcher>(Watcher{id, QPointer<QObject>(context), std::move(callback)}));
        return id;
    }
    void unwatch(int id)
    {
        std::erase_if(m_watchers, [id](const auto &w) { return w->id == id; });
    }
    // Live watchers only; a watcher whose context died is not counted.
    int watcherCount() const
    {
        int n = 0;
        for (const auto &w : m_watchers)
            n += w->context ? 1 : 0;
        return n;
    }

private:
    struct Watcher {
        int id;
        QPointer<QObject> context;
        Callback callback;
    };

    void notify()
    {
        std::erase_if(m_watchers, [](const auto &w) { return w->context.isNull(); });
        // A watcher may watch or unwatch while being told, so walk a snapshot.
        const auto snapshot = m_watchers;
        for (const auto &w : snapshot) {
            if (w->context && std::find(m_watchers.begin(), m_watchers.end(), w) != m_watchers.end())
                w->callback(m_value);
        }
    }

    T m_value{};
    std::vector<std::shared_ptr<Watcher>> m_watchers;
    int m_nextId = 0;
};

} // namespace larkvale::ui

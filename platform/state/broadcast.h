#pragma once
// The one way to listen: a watcher is bound to a context object and is never called once that object is gone.

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace larkvale::state {

template<typename... Args> class Broadcast {
public:
    using Callback = std::function<void(const Args &...)>;

    Broadcast() = default;
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;
    ~Broadcast()
    {
        for (const auto &w : m_watchers)
            QObject::disconnect(w->dropOnDestroy);
    }

    // Calls `callback` on every notification until `context` is destroyed or unwatch(id) is called.
    int watch(QObject *context, Callback callback)
    {
        const int id = ++m_nextId;
        auto watcher = std::make_shared<Watcher>(Watcher{id, QPointer<QObject>(context), std::move(callback), {}});
        // Dropped as soon as its context dies: a long-lived broadcast watched by short-lived pages must not grow
        // until its next notification (which may never come).
        if (context)
            watcher->dropOnDestroy = QObject::connect(context, &QObject::destroyed, [this, id] { drop(id); });
        m_watchers.push_back(std::move(watcher));
        return id;
    }
    void unwatch(int id)
    {
        for (const auto &w : m_watchers) {
            if (w->id == id)
                QObject::disconnect(w->dropOnDestroy);
        }
        drop(id);
    }
    // Watchers held; one whose context died is already gone.
    int watcherCount() const { return int(m_watchers.size()); }

    void notify(const Args &...args)
    {
        std::erase_if(m_watchers, [](const auto &w) { return w->context.isNull(); });
        // A watcher may watch, unwatch or destroy another watcher's context while being told: walk a snapshot
        // and check each one again just before calling it.
        const auto snapshot = m_watchers;
        for (const auto &w : snapshot) {
            if (w->context && std::find(m_watchers.begin(), m_watchers.end(), w) != m_watchers.end())
                w->callback(args...);
        }
    }

private:
    struct Watcher {
        int id;
        QPointer<QObject> context;
        Callback callback;
        QMetaObject::Connection dropOnDestroy;
    };

    void drop(int id)
    {
        std::erase_if(m_watchers, [id](const auto &w) { return w->id == id; });
    }

    std::vector<std::shared_ptr<Watcher>> m_watchers;
    int m_nextId = 0;
};

} // namespace larkvale::state

#include "platform/os/free_memory.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace larkvale::os {

namespace {

std::mutex g_mutex;
// Lives on the application's thread, owned by the application object; cleared as it goes, so a worker that asks
// while the application ends posts to nothing.
QTimer *g_timer = nullptr;

QTimer *timerLocked()
{
    if (g_timer)
        return g_timer;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    g_timer = new QTimer(app);
    g_timer->setSingleShot(true);
    QObject::connect(g_timer, &QTimer::timeout, [] { releaseFreeMemory(); });
    QObject::connect(g_timer, &QObject::destroyed, [] {
        const std::lock_guard lock(g_mutex);
        g_timer = nullptr;
    });
    return g_timer;
}

} // namespace

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // 0: keep no slack at the top either; the next burst grows the heap again in a few system calls.
    malloc_trim(0);
#endif
}

void releaseFreeMemorySoon(int quietMs)
{
    const std::lock_guard lock(g_mutex);
    QTimer *timer = timerLocked();
    if (!timer)
        return;
    // Posted even on the application's thread: the timer belongs to it, and the caller may hold locks of its own.
    QMetaObject::invokeMethod(
        timer, [timer, quietMs] { timer->start(quietMs); }, Qt::QueuedConnection);
}

} // namespace larkvale::os

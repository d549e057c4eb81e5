#include "platform/os/free_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace larkvale::os {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    // 0: keep no slack at the top either; the next burst grows the heap again in a few system calls.
    malloc_trim(0);
#endif
}

void releaseFreeMemorySoon(int quietMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app, quietMs] {
            // Owned by the application object, so a later application object in the same process gets its own.
            static QPointer<QTimer> timer;
            if (!timer) {
                timer = new QTimer(app);
                timer->setSingleShot(true);
                QObject::connect(timer, &QTimer::timeout, [] { releaseFreeMemory(); });
            }
            timer->start(quietMs);
        },
        Qt::QueuedConnection);
}

} // namespace larkvale::os

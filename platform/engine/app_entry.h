#pragma once
// The entry point of the application library, as the host looks it up and calls it.

#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace larkvale::engine {
class BinaryMessenger;
}

// The application's side of the channels, the view it draws into, and the host's command-line arguments after the
// program name. Everything the application creates must be owned by the view: it is destroyed before the messenger.
// Returns 0 when the application started.
using LarkvaleAppMain = int (*)(larkvale::engine::BinaryMessenger *messenger, QWidget *view,
                                const QStringList *arguments);

extern "C" Q_DECL_EXPORT int larkvale_app_main(larkvale::engine::BinaryMessenger *messenger, QWidget *view,
                                               const QStringList *arguments);

namespace larkvale::engine {
inline constexpr char kAppEntrySymbol[] = "larkvale_app_main";
}

#pragma once
// Loads the application's shared library and finds its entry point.

#include "platform/engine/app_entry.h"

#include <QLibrary>
#include <QString>

namespace larkvale::engine {

class AppLibrary {
public:
    // The library stays loaded for the rest of the process: its code backs widgets that may outlive this object.
    bool load(const QString &path);
    bool isLoaded() const { return m_entry != nullptr; }
    const QString &errorString() const { return m_error; }

    int run(BinaryMessenger *messenger, QWidget *view, const QStringList &arguments) const;

private:
    QLibrary m_library;
    LarkvaleAppMain m_entry = nullptr;
    QString m_error;
};

} // namespace larkvale::engine

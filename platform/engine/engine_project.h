#pragma once
// Where the engine finds the application: paths under the "data" directory and the entry arguments.

#include <QString>
#include <QStringList>

namespace larkvale::engine {

class EngineProject {
public:
    explicit EngineProject(QString dataDirectory);

    const QString &dataDirectory() const { return m_dataDirectory; }
    QString assetsPath() const;
    QString icuDataPath() const;
    // The compiled application: a shared library whose name the engine fixes.
    QString appLibraryPath() const;

    void setEntryArguments(QStringList arguments) { m_entryArguments = std::move(arguments); }
    const QStringList &entryArguments() const { return m_entryArguments; }

private:
    QString m_dataDirectory;
    QStringList m_entryArguments;
};

} // namespace larkvale::engine

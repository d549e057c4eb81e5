/*
 * Joins a fixed file name onto the data directory for each path, which is pure string work: no
 * file is checked, so a missing one goes unnoticed until the path is used.
 */
#include "platform/engine/engine_project.h"

#include <QDir>

namespace larkvale::engine {

EngineProject::EngineProject(QString dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

QString EngineProject::assetsPath() const
{
    return QDir(m_dataDirectory).filePath(QStringLiteral("assets"));
}

QString EngineProject::icuDataPath() const
{
    return QDir(m_dataDirectory).filePath(QStringLiteral("icudtl.dat"));
}

QString EngineProject::appLibraryPath() const
{
#ifdef Q_OS_WIN
    return QDir(m_dataDirectory).filePath(QStringLiteral("app.dll"));
#else
    return QDir(m_dataDirectory).filePath(QStringLiteral("libapp.so"));
#endif
}

} // namespace larkvale::engine

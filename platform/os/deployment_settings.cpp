/*
 * Builds a table of string settings in the constructor by layering sources, each overwriting the
 * one before. Lookups afterwards read only that table, so later changes to the file or the
 * environment are not noticed.
 */
#include "platform/os/deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace larkvale::os {

static QString defaultIniDir()
{
    // Qt can give the directory only once an application object exists; before that the link to
    // the running executable is resolved, with the current directory as the last resort.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.canonicalFilePath().isEmpty() ? QDir::currentPath() : QFileInfo(self.canonicalFilePath()).absolutePath();
}

DeploymentSettings::DeploymentSettings(std::initializer_list<std::pair<QString, QString>> defaults, const QString &iniDir)
{
    for (const auto &[key, value] : defaults)
        m_values.insert(key, value);

    const QString ini = QDir(iniDir.isEmpty() ? defaultIniDir() : iniDir).filePath(QStringLiteral("larkvale.ini"));
    if (QFileInfo::exists(ini)) {
        QSettings file(ini, QSettings::IniFormat);
        // Keys found only in the file are added as well, so the environment pass below covers them
        // too.
        for (const QString &key : file.allKeys())
            m_values.insert(key, file.value(key).toString());
    }
    // The environment wins, so tests and the demo can point the client elsewhere without touching files.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QByteArray name = envName(it.key()).toUtf8();
        // A variable that is set but empty still replaces the value.
        if (qEnvironmentVariableIsSet(name.constData()))
            it.value() = qEnvironmentVariable(name.constData());
    }
}

QString DeploymentSettings::value(const QString &key) const
{
    return m_values.value(key);
}

int DeploymentSettings::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    const int v = m_values.value(key).toInt(&ok);
    // The fallback covers a missing key, text that is not a number and a number too large for int;
    // a stored 0 is returned as 0.
    return ok ? v : fallback;
}

QString DeploymentSettings::envName(const QString &key)
{
    return QStringLiteral("LARKVALE_") + key.toUpper();
}

} // namespace larkvale::os

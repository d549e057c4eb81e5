/*
 * Splits the build's product version into name and number, and reads the system's name and version
 * from the registry on Windows or an os-release file elsewhere. init() does both in one pass, so a
 * product version or os-release path set after it has no effect until it runs again. The HTTP
 * parameters are later filled from the same instance.
 */
#include "app/config/platform_config.h"

#include "platform/state/scope.h"

#include <QFile>
#include <QSettings>
#include <QSysInfo>

#ifndef LARKVALE_PRODUCT_VERSION
#define LARKVALE_PRODUCT_VERSION ""
#endif

namespace larkvale {

namespace {

// os-release values may be quoted with either quote character.
QString unquote(QString value)
{
    value = value.trimmed();
    // The size check keeps a lone quote character from counting as both ends; mismatched quotes
    // stay.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

PlatformConfig::PlatformConfig() : m_productVersion(QStringLiteral(LARKVALE_PRODUCT_VERSION)) {}

PlatformConfig &PlatformConfig::instance()
{
    // One per run, made with the scope, so a test starts from the build's own values.
    return state::Scope::get<PlatformConfig>();
}

QCoro::Task<void> PlatformConfig::init()
{
    std::tie(versionName, versionCode) = splitProductVersion(m_productVersion);
    _init_device_info();
    co_return;
}

double PlatformConfig::topHeight() const
{
    // Until a source is set the height is 0: calling an empty std::function would throw.
    return m_topHeight ? m_topHeight() : 0.0;
}

std::pair<QString, QString> PlatformConfig::splitProductVersion(const QString &productVersion)
{
    // The first plus splits: "1.0.8+9+b" gives "1.0.8" and "9+b".
    const qsizetype plus = productVersion.indexOf(u'+');
    if (plus < 0)
        return {productVersion, QString()};
    return {productVersion.left(plus), productVersion.mid(plus + 1)};
}

QString PlatformConfig::windowsProductName(const QString &registryName, int buildNumber)
{
    QString name = registryName;
    if (buildNumber > 21999)
        name.replace(QStringLiteral("10"), QStringLiteral("11"));
    return name;
}

void PlatformConfig::_init_device_info()
{
#ifdef Q_OS_WIN
    QSettings reg(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                  QSettings::NativeFormat);
    // The kernel version's third field is the build: "10.0.22631" gives 22631, so "Windows 10 Pro"
    // becomes "Windows 11 Pro". A missing field converts to 0 and keeps the name.
    devicemodel = windowsProductName(reg.value(QStringLiteral("ProductName")).toString(),
                                     QSysInfo::kernelVersion().section(u'.', 2, 2).toInt());
    sysversion = reg.value(QStringLiteral("DisplayVersion")).toString();
#else
    // The registry's product name and display version have their counterparts in os-release.
    QString name;
    QString version;
    QFile file(m_osReleasePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            // Matching from the line's start keeps PRETTY_NAME= and VERSION_ID= out.
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1String("NAME=")))
                name = unquote(line.mid(5));
            else if (line.startsWith(QLatin1String("VERSION=")))
                version = unquote(line.mid(8));
        }
    }
    devicemodel = name;
    sysversion = version;
#endif
}

} // namespace larkvale

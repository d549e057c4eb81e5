#pragma once
// What the client knows about itself and the machine: version, build number, system name and version.

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace larkvale {

class PlatformConfig {
public:
    // The run's one configuration.
    static PlatformConfig &instance();

    // Fills the version from the build's product version, then the device information.
    QCoro::Task<void> init();

    QString versionName;
    QString versionCode;
    QString devicemodel = QStringLiteral("unknown");
    QString sysversion = QStringLiteral("1.0.0");

    QString channelId() const { return QStringLiteral("Windows"); }
    // 10 vertical design units; the screen's units are known to the display layer, which sets the source.
    double topHeight() const;
    void setTopHeight(std::function<double()> source) { m_topHeight = std::move(source); }

    // "1.0.8+9" → {"1.0.8", "9"}; either part "" when missing.
    static std::pair<QString, QString> splitProductVersion(const QString &productVersion);
    // Windows reports Windows 11 as "Windows 10 ..." in its product name; builds above 21999 are 11.
    static QString windowsProductName(const QString &registryName, int buildNumber);

    // Test seams: where the system name and version are read on this platform, and the product version text.
    void setOsReleasePath(const QString &path) { m_osReleasePath = path; }
    void setProductVersion(const QString &text) { m_productVersion = text; }

    PlatformConfig();

private:
    void _init_device_info();

    QString m_osReleasePath = QStringLiteral("/etc/os-release");
    QString m_productVersion;
    std::function<double()> m_topHeight;
};

} // namespace larkvale

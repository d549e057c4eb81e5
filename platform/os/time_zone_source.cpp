#include "platform/os/time_zone_source.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace larkvale::os {

namespace {

// Names come from system settings; still, never let one climb out of the zoneinfo directory.
bool plausibleZoneName(const std::string &name)
{
    if (name.empty() || name.front() == '/' || name.size() > 255)
        return false;
    return QString::fromStdString(name).split(QLatin1Char('/')).indexOf(QStringLiteral("..")) < 0;
}

// "…/zoneinfo/Area/City" → "Area/City"; empty when the path is not inside a zoneinfo tree.
std::string idFromZoneInfoPath(const QString &path)
{
    const QString marker = QStringLiteral("/zoneinfo/");
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return {};
    QString id = path.mid(at + marker.size());
    // The posix/ and right/ trees hold the same zones under the same names.
    for (const auto &prefix : {QStringLiteral("posix/"), QStringLiteral("right/")}) {
        if (id.startsWith(prefix))
            id = id.mid(prefix.size());
    }
    return id.toStdString();
}

std::string systemZoneId()
{
    if (qEnvironmentVariableIsSet("TZ")) {
        QString tz = qEnvironmentVariable("TZ");
        if (tz.startsWith(QLatin1Char(':')))
            tz = tz.mid(1);
        if (tz.isEmpty())
            return "UTC"; // POSIX: an empty TZ means UTC
        if (tz.startsWith(QLatin1Char('/'))) {
            std::string id = idFromZoneInfoPath(tz);
            if (id.empty())
                id = idFromZoneInfoPath(QFileInfo(tz).canonicalFilePath());
            return id.empty() ? tz.toStdString() : id;
        }
        return tz.toStdString();
    }
    QFile timezone(QStringLiteral("/etc/timezone"));
    if (timezone.open(QIODevice::ReadOnly)) {
        const QByteArray id = timezone.readLine().trimmed();
        if (!id.isEmpty())
            return id.toStdString();
    }
    const QFileInfo localtime(QStringLiteral("/etc/localtime"));
    if (localtime.isSymLink()) {
        std::string id = idFromZoneInfoPath(localtime.symLinkTarget());
        if (!id.empty())
            return id;
    }
    return QTimeZone::systemTimeZoneId().toStdString();
}

bool sameContents(const std::string &a, const std::string &b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

} // namespace

std::string TimeZoneSource::zoneInfoDirectory()
{
    const QByteArray dir = qgetenv("TZDIR");
    return dir.isEmpty() ? std::string("/usr/share/zoneinfo") : dir.toStdString();
}

std::optional<TimeZoneSource::Info> TimeZoneSource::current()
{
    Info info;
    info.ianaId = systemZoneId();
    if (info.ianaId.empty())
        return std::nullopt;
    QTimeZone zone(QByteArray::fromStdString(info.ianaId));
    // Not a database name (a POSIX rule in TZ, say): the system's own reading of it still gives the offset.
    if (!zone.isValid())
        zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return std::nullopt;
    info.standardBias = -zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
    return info;
}

bool TimeZoneSource::sameZone(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    if (!plausibleZoneName(a) || !plausibleZoneName(b))
        return false;
    const std::string dir = zoneInfoDirectory();
    const std::string pa = dir + "/" + a;
    const std::string pb = dir + "/" + b;
    struct stat sa {};
    struct stat sb {};
    // stat follows symbolic links, so two links to one file meet at the same inode.
    if (::stat(pa.c_str(), &sa) != 0 || ::stat(pb.c_str(), &sb) != 0)
        return false;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    return sa.st_size == sb.st_size && sameContents(pa, pb);
}

} // namespace larkvale::os

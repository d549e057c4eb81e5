/*
 * Compares the running client with the service's version, and local rule files with their
 * published checksums. checkUpdate() drives the first path: it queries, parses both version names
 * and awaits the dialog callback, publishing its progress through checking and newVersion.
 * checkAcls() drives the second: it filters each file name, reads the local checksum and collects
 * the entries that differ. Both log standard exceptions instead of passing them on, so the helpers
 * below are free to throw.
 */
#include "app/ui/controller/update_ctrl.h"

#include "app/api/http/update_helper.h"
#include "app/config/platform_config.h"
#include "app/utils/file_utils.h"
#include "app/utils/log_utils.h"
#include "app/utils/semver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace larkvale {

namespace {

QString jsonText(const api::VersionInfo &info)
{
    return QString::fromStdString(info.toJson().dump());
}

// A missing name is parsed as an empty string and takes the same path as malformed text. The
// exception ends in checkUpdate(), so an unreadable version on either side means no offer; `whose`
// tells the two sides apart in the log.
SemVer requireVersion(const std::optional<QString> &name, const char *whose)
{
    const auto v = SemVer::parse(name.value_or(QString()));
    if (!v)
        throw std::runtime_error(std::string(whose) + " version name is not a version: \"" +
                                 name.value_or(QString()).toStdString() + "\"");
    return *v;
}

} // namespace

UpdateCtrl::UpdateCtrl(Options options) : m_options(std::move(options))
{
}

QCoro::Task<void> UpdateCtrl::checkUpdate()
{
    // Cleared before checking turns true, so whoever reacts to the start of a check no longer
    // finds the previous result.
    newVersion = false;
    checking = true;
    try {
        const api::VersionInfo latest = co_await _queryVersionInfo(QStringLiteral("Windows"));
        checking = false;
        const api::VersionInfo current = currentVersionInfo();
        logger().d(QStringLiteral("new version info:") + jsonText(latest));
        logger().d(QStringLiteral("current version info:") + jsonText(current));
        if (requireVersion(latest.version_name, "new") > requireVersion(current.version_name, "current")) {
            newVersion = true;
            co_await _showUpgradeDialog(current, latest);
        }
    } catch (const std::exception &e) {
        // The failure may come from the query, while checking is still true, or from the
        // comparison or the dialog, when it is already false; clearing it here covers both.
        checking = false;
        logger().d(QStringLiteral("check update failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        checking = false;
        logger().d(QStringLiteral("check update failed"));
    }
}

QCoro::Task<api::VersionInfo> UpdateCtrl::_queryVersionInfo(QString platform)
{
    if (platform != QLatin1String("Windows"))
        throw std::invalid_argument("no version check for platform " + platform.toStdString());
    co_return co_await api::UpdateHelper().getNewVersion();
}

QCoro::Task<void> UpdateCtrl::_showUpgradeDialog(api::VersionInfo current, api::VersionInfo latest)
{
    // Calling an empty std::function would throw std::bad_function_call, which checkUpdate() would
    // log as a failed check.
    if (!m_options.showUpgradeDialog) {
        logger().w(QStringLiteral("a newer version is offered, but nothing can show it"));
        co_return;
    }
    co_await m_options.showUpgradeDialog(std::move(current), std::move(latest));
}

// The group is taken by value because the loop holds references into it across the waits. A group
// without a list gives an empty result, just as one that is fully up to date; a standard exception
// halfway returns the entries collected so far.
QCoro::Task<QList<api::AclConfig>> UpdateCtrl::checkAcls(api::AclGroup group)
{
    QList<api::AclConfig> outdated;
    // Each file is read on a thread of its own; this controller may be gone when one ends, so nothing of it is
    // touched after the first wait.
    FileUtils files;
    try {
        if (!group.acl_config)
            throw std::runtime_error("the routing-rule group has no file list");
        const QString dir = rulesDir();
        for (const api::AclConfig &entry : *group.acl_config) {
            const QString name = entry.file_name.value_or(QString());
            if (!isRuleFileName(name)) {
                // Never read or written: the name is not one of a rule file.
                logger().w(QStringLiteral("skipping rule file with unusable name \"%1\"").arg(name));
                continue;
            }
            const QString path = dir + u'/' + name;
            const QString local = co_await files.crc32(path);
            logger().i(QStringList{path, local, entry.crc32.value_or(QString())}.join(u','));
            // An entry without a published checksum counts as outdated. The comparison is of exact
            // text, so "0A1B" and "0a1b" would differ.
            if (!entry.crc32 || *entry.crc32 != local)
                outdated.append(entry);
        }
    } catch (const std::exception &e) {
        logger().d(QStringLiteral("check acls failed: ") + QString::fromUtf8(e.what()));
    }
    co_return outdated;
}

api::VersionInfo UpdateCtrl::currentVersionInfo()
{
    const PlatformConfig &p = PlatformConfig::instance();
    api::VersionInfo v;
    v.version_name = p.versionName;
    v.version_code = p.versionCode;
    return v;
}

bool UpdateCtrl::isRuleFileName(const QString &name)
{
    // One leading character plus up to 63 more makes the limit of 64 before the extension.
    // "../x.acl" fails at its first character, as neither a dot nor a slash is in the class.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]{0,63}\\.acl$"));
    return pattern.match(name).hasMatch();
}

QString UpdateCtrl::rulesDir() const
{
    const QString dir = dataDir() + QStringLiteral("/rules");
    // mkpath() also succeeds when the directory already exists, so this throws only when there is
    // none and it cannot be made.
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot make the rule-file directory");
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString UpdateCtrl::dataDir() const
{
    if (m_options.dataDir.isEmpty())
        throw std::logic_error("UpdateCtrl needs the application-support directory");
    return m_options.dataDir;
}

} // namespace larkvale

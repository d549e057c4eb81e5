#include "app/ui/controller/diagnostics.h"

#include "app/api/http/log_interceptor.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/utils/log_utils.h"
#include "platform/os/rotating_log.h"

#include <QDateTime>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace larkvale {

namespace {

// Stored values that are secrets or identify the user's device or account.
bool secretSetting(const QString &key)
{
    return key == prefs::session.name || key == prefs::uuid.name || key == prefs::account.name;
}

} // namespace

std::vector<std::pair<QString, QString>> Diagnostics::reportFiles(const Inputs &inputs)
{
    const PlatformConfig &platform = PlatformConfig::instance();
    QString about = QStringLiteral("Larkvale %1 (%2)\nSystem: %3 %4\nQt: %5\nLanguage: %6\nMade: %7\n")
                        .arg(platform.versionName, platform.versionCode, platform.devicemodel, platform.sysversion,
                             QString::fromLatin1(qVersion()), inputs.app ? inputs.app->language() : QString(),
                             QDateTime::currentDateTime().toString(Qt::ISODate));
    QString settings;
    if (inputs.app && inputs.app->preferences) {
        for (const auto &[key, value] : inputs.app->preferences->entries()) {
            if (!secretSetting(key))
                settings += key + u'=' + value + u'\n';
        }
    }
    const os::RotatingLog *file = logger().file();
    std::vector<std::pair<QString, QString>> files{
        {QStringLiteral("about.txt"), about},
        {QStringLiteral("settings.txt"), settings},
        {QStringLiteral("requests.txt"), api::LogInterceptor::recentOutcomes().join(u'\n') + u'\n'},
        {QStringLiteral("tunnel.txt"), inputs.link ? inputs.link->history().join(u'\n') + u'\n' : QString()},
        {QStringLiteral("log.txt"), file ? file->contents() : QStringLiteral("(no log kept)\n")},
    };
    // Line by line, as the log itself is written.
    for (auto &[name, text] : files) {
        QStringList lines = text.split(u'\n');
        for (QString &line : lines)
            line = logger().redact(line);
        text = lines.join(u'\n');
    }
    return files;
}

bool Diagnostics::writeReport(const QString &path, const Inputs &inputs, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const std::unique_ptr<archive, int (*)(archive *)> out(archive_write_new(), archive_write_free);
    if (!out || archive_write_add_filter_gzip(out.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(out.get()) != ARCHIVE_OK)
        return fail(QStringLiteral("no archive writer"));
    if (archive_write_open_filename(out.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(out.get())));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const auto &[name, text] : reportFiles(inputs)) {
        const QByteArray data = text.toUtf8();
        const std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), ("larkvale-diagnostics/" + name.toUtf8()).constData());
        archive_entry_set_size(entry.get(), data.size());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_mtime(entry.get(), now, 0);
        if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(out.get(), data.constData(), std::size_t(data.size())) != data.size())
            return fail(QString::fromUtf8(archive_error_string(out.get())));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(out.get())));
    return true;
}

} // namespace larkvale

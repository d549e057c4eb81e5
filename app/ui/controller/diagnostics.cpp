/*
 * Collects the report's texts, redacts them, packs them as a tar in memory, compresses that and
 * saves it in one go. reportFiles builds the texts and can be used without writing anything;
 * writeReport calls it and adds the archive steps. Missing inputs give empty or placeholder texts,
 * so the list of files stays the same.
 */
#include "app/ui/controller/diagnostics.h"

#include "app/api/http/log_interceptor.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/utils/log_utils.h"
#include "platform/os/rotating_log.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace larkvale {

namespace {

// One ustar member: a 512-byte header, then the data padded to 512 bytes.
void appendTarMember(QByteArray &tar, const QByteArray &name, const QByteArray &data, qint64 mtime)
{
    // Zeroed first, so a text shorter than its field is followed by NUL bytes and the fields not
    // set below stay empty.
    char header[512] = {};
    const auto field = [&header](int offset, int width, const QByteArray &value) {
        // A value longer than its field is cut, so a member name must fit in 100 bytes.
        std::memcpy(header + offset, value.constData(), std::size_t(std::min<qsizetype>(value.size(), width)));
    };
    // Numbers are zero-padded octal text one digit short of the width, which leaves the last byte
    // as terminator: a size of 1000 in the 12-byte field becomes 00000001750.
    const auto octal = [&field](int offset, int width, qint64 value) {
        field(offset, width - 1, QByteArray::number(value, 8).rightJustified(width - 1, '0'));
    };
    field(0, 100, name);
    octal(100, 8, 0600);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, data.size());
    octal(136, 12, mtime);
    header[156] = '0';
    field(257, 6, QByteArrayLiteral("ustar"));
    field(263, 2, QByteArrayLiteral("00"));
    // The checksum counts its own field as spaces.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    // Summed as unsigned bytes: a UTF-8 name can hold bytes above 127, which a signed char would
    // subtract.
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    // Width 7 writes six digits and leaves two of the spaces as the field's end. Six are enough:
    // 512 bytes of 255 add up to 130560, octal 377000.
    octal(148, 7, sum);
    tar.append(header, sizeof header);
    tar.append(data);
    // 1000 bytes get 24 of padding to reach 1024; the outer remainder makes it 0, not 512, when
    // the data already fills its last block.
    tar.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
}

bool gzip(const QByteArray &in, QByteArray *out)
{
    z_stream z{};
    // 16 + 15: a gzip wrapper around the largest window.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Asked after deflateInit2, the bound covers the chosen settings and the gzip wrapper, so the
    // single deflate call below has room to finish.
    out->resize(qsizetype(deflateBound(&z, uLong(in.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    // Cut to the bytes really produced; total_out is read before deflateEnd releases the stream.
    out->resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return done;
}

// Stored values that are secrets or identify the user's device or account.
bool secretSetting(const QString &key)
{
    // Matched by key alone, and every other key goes into the report: a new preference that holds
    // a secret must be added here.
    return key == prefs::session.name || key == prefs::uuid.name || key == prefs::account.name;
}

} // namespace

std::vector<std::pair<QString, QString>> Diagnostics::reportFiles(const Inputs &inputs)
{
    const PlatformConfig &platform = PlatformConfig::instance();
    // One arg call with all the values replaces the markers in a single pass, so a value that
    // itself contains %3 is left as it is.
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
        // Splitting keeps an empty last element after a final line break, so joining restores it.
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
    // A tar.gz written whole and then moved into place: never half a report, and the few kB of text need no
    // archive library held in memory for the rest of the session.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray tar;
    for (const auto &[name, text] : reportFiles(inputs))
        appendTarMember(tar, "larkvale-diagnostics/" + name.toUtf8(), text.toUtf8(), now);
    // Two zero blocks of 512 bytes mark the end of a tar archive.
    tar.append(QByteArray(1024, '\0'));
    QByteArray compressed;
    if (!gzip(tar, &compressed))
        return fail(QStringLiteral("the report could not be compressed"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    // Set before the write, so the contents do not first go into a file with wider permissions.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit is tried only after a complete write; on any earlier return QSaveFile drops its
    // temporary file and an existing report stays.
    if (out.write(compressed) != compressed.size() || !out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace larkvale

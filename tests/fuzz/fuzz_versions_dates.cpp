// The version comparison of the update check and the service's date texts.
#include "tests/fuzz/fuzz_check.h"

#include "app/ui/format/type_convert.h"
#include "app/utils/date_utils.h"
#include "app/utils/semver.h"
#include "platform/state/scope.h"

#include <QStringList>

#include <compare>

using namespace larkvale;

namespace {

// Decodes the fuzz input once as UTF-8 and puts it to two uses. Its first three lines are parsed
// as versions, whose ordering must be consistent, and the whole text is read as a date. Versions
// that fail to parse are skipped, and a date that fails ends its half quietly.
std::strong_ordering reversed(std::strong_ordering o)
{
    return 0 <=> o;
}

void compareVersions(const QStringList &parts)
{
    std::optional<SemVer> v[3];
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        v[i] = SemVer::parse(parts[i]);
    for (const auto &a : v) {
        if (!a)
            continue;
        FUZZ_CHECK((*a <=> *a) == std::strong_ordering::equal);
        for (const auto &b : v) {
            if (!b)
                continue;
            FUZZ_CHECK((*a <=> *b) == reversed(*b <=> *a));
            FUZZ_CHECK((*a == *b) == ((*a <=> *b) == 0));
        }
    }
    // Transitivity needs three parsed versions already in ascending order; other inputs skip it.
    if (v[0] && v[1] && v[2] && *v[0] <= *v[1] && *v[1] <= *v[2])
        FUZZ_CHECK(*v[0] <= *v[2]);
}

void readDate(const QString &text)
{
    // Shown on the settings page whatever came.
    const QString shown = AccountTypeConvert::shortVipExpireDate(text);
    FUZZ_CHECK(!shown.isEmpty() || text.isEmpty());

    QDateTime parsed;
    try {
        parsed = parseDateTime(text, "date");
    } catch (const std::runtime_error &) {
        return;
    }
    FUZZ_CHECK(parsed.isValid());
    // The pattern below carries neither milliseconds nor a zone, so other values could not come
    // back equal: 12:00:00.250 would return as 12:00:00.
    if (parsed.timeSpec() == Qt::LocalTime && parsed.time().msec() == 0) {
        const QString again = parsed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        FUZZ_CHECK(parseDateTime(again, "date") == parsed);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static state::Scope scope;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    compareVersions(text.split(u'\n'));
    readDate(text);
    return 0;
}

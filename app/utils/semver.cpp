/*
 * Parses version text into numbers, pre-release identifiers and build text, and ranks versions by
 * precedence. Parsing cuts the build part off first, then the pre-release, and reads what is left
 * as numbers; one bad part rejects the whole text. Comparison goes from major to patch and turns
 * to the pre-release lists only when all three numbers are equal.
 */
#include "app/utils/semver.h"

#include <limits>

namespace larkvale {

namespace {

bool isDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Identifiers of pre-release and build parts: ASCII letters, digits and hyphens, never empty.
bool isIdentifier(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::uint64_t> toNumber(const QString &s)
{
    if (!isDigits(s))
        return std::nullopt;
    std::uint64_t v = 0;
    for (const QChar c : s) {
        const std::uint64_t d = std::uint64_t(c.unicode() - u'0');
        // Tests for overflow before it can happen. For 18446744073709551615 the last step has v =
        // 1844674407370955161 and d = 5, which just passes; a final 6 lowers the limit by one and
        // gives an empty result.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Numeric identifiers by value (any length, leading zeros ignored), below alphanumeric ones, which compare as
// ASCII text.
std::strong_ordering compareIdentifier(const QString &a, const QString &b)
{
    const bool an = isDigits(a);
    const bool bn = isDigits(b);
    if (an && bn) {
        QString x = a;
        QString y = b;
        while (x.size() > 1 && x.front() == u'0')
            x.remove(0, 1);
        while (y.size() > 1 && y.front() == u'0')
            y.remove(0, 1);
        // Without leading zeros the longer number is the larger, so "10" beats "9", and at equal
        // length text order is numeric order. Nothing is converted, so no length can overflow.
        if (x.size() != y.size())
            return x.size() <=> y.size();
        return QString::compare(x, y) <=> 0;
    }
    if (an != bn)
        return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemVer> SemVer::parse(const QString &text)
{
    QString rest = text;
    SemVer v;

    // The build part must go first because it may contain hyphens: in "1.0.0+a-b" the dash search
    // would otherwise cut inside it. A trailing "+" leaves one empty identifier and is rejected.
    const qsizetype plus = rest.indexOf(u'+');
    if (plus >= 0) {
        v.m_build = rest.mid(plus + 1);
        rest.truncate(plus);
        for (const QString &id : v.m_build.split(u'.')) {
            if (!isIdentifier(id))
                return std::nullopt;
        }
    }
    // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-rc-1" has
    // the single identifier "rc-1".
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0) {
        v.m_preRelease = rest.mid(dash + 1).split(u'.');
        rest.truncate(dash);
        for (const QString &id : v.m_preRelease) {
            if (!isIdentifier(id))
                return std::nullopt;
        }
    }

    // The limit of three keeps the index inside fields. Empty text splits into one empty part,
    // which toNumber refuses.
    const QStringList parts = rest.split(u'.');
    if (parts.size() > 3)
        return std::nullopt;
    std::uint64_t *fields[] = {&v.m_major, &v.m_minor, &v.m_patch};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto n = toNumber(parts[i]);
        if (!n)
            return std::nullopt;
        *fields[i] = *n;
    }
    return v;
}

std::strong_ordering SemVer::operator<=>(const SemVer &other) const
{
    if (const auto c = m_major <=> other.m_major; c != 0)
        return c;
    if (const auto c = m_minor <=> other.m_minor; c != 0)
        return c;
    if (const auto c = m_patch <=> other.m_patch; c != 0)
        return c;
    // A release ranks above every pre-release of it.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty())
        return m_preRelease.isEmpty() <=> other.m_preRelease.isEmpty();
    const qsizetype n = std::min(m_preRelease.size(), other.m_preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (const auto c = compareIdentifier(m_preRelease[i], other.m_preRelease[i]); c != 0)
            return c;
    }
    // When all shared identifiers are equal the longer list ranks higher: "1.0.0-alpha" is below
    // "1.0.0-alpha.1".
    return m_preRelease.size() <=> other.m_preRelease.size();
}

} // namespace larkvale

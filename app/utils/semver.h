#pragma once
// Semantic-version parsing and precedence for the version check: numbers, pre-release identifiers, build ignored.

#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace larkvale {

class SemVer {
public:
    // "major[.minor[.patch]][-pre.release][+build]"; missing minor and patch count as 0. Empty for anything else.
    static std::optional<SemVer> parse(const QString &text);

    std::uint64_t major() const { return m_major; }
    std::uint64_t minor() const { return m_minor; }
    std::uint64_t patch() const { return m_patch; }
    const QStringList &preRelease() const { return m_preRelease; }
    const QString &build() const { return m_build; }

    // Precedence: the build text takes no part, so versions differing only in it compare equal.
    std::strong_ordering operator<=>(const SemVer &other) const;
    bool operator==(const SemVer &other) const { return (*this <=> other) == std::strong_ordering::equal; }

private:
    std::uint64_t m_major = 0;
    std::uint64_t m_minor = 0;
    std::uint64_t m_patch = 0;
    QStringList m_preRelease;
    QString m_build;
};

} // namespace larkvale

/*
 * Pins down how version texts are parsed and ordered. Table rows are parsed, compared in both
 * directions and reduced to a sign; further tests check the separate parts of one version and a
 * list of texts that parse must refuse. A refusal is an empty optional, not an exception.
 */
#include "app/utils/semver.h"

#include <gtest/gtest.h>

namespace larkvale {
namespace {

struct Comparison {
    const char *a;
    const char *b;
    int expected; // sign of a <=> b
};

// Turns the ordering into -1, 0 or 1, so that it can be compared with a number in the table and
// negated for the reverse comparison.
int sign(std::strong_ordering o)
{
    return o < 0 ? -1 : (o > 0 ? 1 : 0);
}

TEST(SemVer, PrecedenceTable)
{
    const Comparison cases[] = {
        {"1.2.1", "1.2.0", 1},
        {"1.2.0", "1.2.0", 0},
        {"1.1.9", "1.2.0", -1},
        {"1.10.0", "1.9.9", 1}, // numbers, not text
        {"2", "1.99.99", 1},
        {"1.3", "1.3.0", 0}, // missing parts count as 0
        {"1", "1.0.0", 0},
        {"1.2.0-beta", "1.2.0", -1}, // a pre-release is below its release
        {"1.2.1-beta", "1.2.0", 1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, // numeric identifiers below alphanumeric ones
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1}, // numeric identifiers by value
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"1.0.0-RC", "1.0.0-rc", -1}, // ASCII order
        {"1.0.0-x-y", "1.0.0-x", 1},
        {"1.0.0+9", "1.0.0+10", 0}, // build text takes no part
        {"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta", 0},
    };
    for (const auto &c : cases) {
        const auto a = SemVer::parse(QString::fromLatin1(c.a));
        const auto b = SemVer::parse(QString::fromLatin1(c.b));
        // Both optionals are dereferenced below, so a row that does not parse ends the test here.
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        EXPECT_EQ(sign(*a <=> *b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(*b <=> *a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(SemVer, ReadsParts)
{
    const auto v = SemVer::parse(QStringLiteral("1.3-rc.1+build.7"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major(), 1u);
    EXPECT_EQ(v->minor(), 3u);
    // The text has no third number, so patch reads as 0.
    EXPECT_EQ(v->patch(), 0u);
    EXPECT_EQ(v->preRelease(), (QStringList{QStringLiteral("rc"), QStringLiteral("1")}));
    EXPECT_EQ(v->build(), QStringLiteral("build.7"));
}

TEST(SemVer, RejectsWhatIsNoVersion)
{
    // The last number is above the 64-bit maximum of about 1.8e19; it must be refused, not wrapped
    // to a smaller value.
    for (const char *text : {"", "abc", "1.", ".1", "1..2", "1.2.3.4", "v1.2.0", "1.2.x", "1.2.0-", "1.2.0-beta..1",
                             "1.2.0+", "1.2.0-be ta", " 1.2.0", "-1.0.0", "1.2.0-ä", "99999999999999999999.0"}) {
        EXPECT_FALSE(SemVer::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}

} // namespace
} // namespace larkvale

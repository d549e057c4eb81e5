// The running system's zone on Linux: its IANA name is given its Windows name through the tz database.
#include "host/tunnel/time_zone.h"
#include "platform/os/time_zone_source.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace larkvale;
using host::resolveTimeZone;

TEST(ResolveTimeZone, SystemZonesMapThroughTheirWindowsNames)
{
    EXPECT_EQ(host::windowsZoneNameFor("Asia/Shanghai"), "China Standard Time");
    EXPECT_EQ(host::windowsZoneNameFor("Europe/Berlin"), "W. Europe Standard Time");
    // Not a main city but listed under its territory.
    EXPECT_EQ(host::windowsZoneNameFor("Europe/Zurich"), "W. Europe Standard Time");
    // Newer names reach the older CLDR spelling through the tz database's links.
    EXPECT_EQ(host::windowsZoneNameFor("Asia/Kolkata"), "India Standard Time");
    EXPECT_EQ(host::windowsZoneNameFor("Asia/Kathmandu"), "Nepal Standard Time");
    EXPECT_EQ(host::windowsZoneNameFor("No/Such_Zone"), "");

    EXPECT_TRUE(os::TimeZoneSource::sameZone("Asia/Kolkata", "Asia/Calcutta"));
    EXPECT_FALSE(os::TimeZoneSource::sameZone("Asia/Kolkata", "Asia/Shanghai"));
    EXPECT_FALSE(os::TimeZoneSource::sameZone("../../etc/passwd", "../../etc/passwd/.."));
    EXPECT_FALSE(os::TimeZoneSource::sameZone("/etc/passwd", "Asia/Shanghai"));
}

TEST(ResolveTimeZone, ReadsTheSystemZoneAndItsStandardBias)
{
    const QByteArray saved = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    struct Case {
        const char *tz;
        int bias;
        const char *expected;
    };
    const Case cases[] = {
        {"Asia/Kolkata", -330, "Asia/Calcutta"},
        {"Europe/Berlin", -60, "Europe/Berlin"},
        {":Asia/Shanghai", -480, "Asia/Shanghai"},
        {"/usr/share/zoneinfo/America/New_York", 300, "America/New_York"},
        {"Australia/Eucla", -525, "Australia/Eucla"},
        {"Asia/Kathmandu", -345, "Asia/Katmandu"},
        // Has no Windows zone in this CLDR edition: found by its offset like a localised name.
        {"Antarctica/Troll", 0, "Europe/London"},
    };
    for (const auto &c : cases) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        const auto info = os::TimeZoneSource::current();
        ASSERT_TRUE(info) << c.tz;
        EXPECT_EQ(info->standardBias, c.bias) << c.tz;
        EXPECT_EQ(resolveTimeZone(), c.expected) << c.tz;
    }
    if (hadTz)
        ::setenv("TZ", saved.constData(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

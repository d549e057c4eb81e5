// The running system's zone on Windows: GetDynamicTimeZoneInformation's standard name and bias feed the lookup.
#include "host/tunnel/time_zone.h"
#include "platform/os/time_zone_source.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

using namespace larkvale;

namespace {

bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

TEST(SystemTimeZone, TheSystemGivesAStandardNameAndBias)
{
    const auto info = os::TimeZoneSource::current();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->standardName.empty());
    EXPECT_TRUE(info->ianaId.empty());
    EXPECT_GE(info->standardBias, -14 * 60);
    EXPECT_LE(info->standardBias, 12 * 60);
}

TEST(SystemTimeZone, TheZoneWineWasStartedInResolvesAsOnLinux)
{
    // Wine gives its processes the zone of the Unix TZ it was started with; windows/run-tests starts this test once
    // for each zone below. On Windows the zone is the machine's own.
    const char *tz = std::getenv("TZ");
    if (!underWine() || !tz || !*tz)
        GTEST_SKIP() << "needs Wine started with TZ set to one of the zones of this test";
    struct Case {
        const char *tz;
        const char *standardName;
        int bias;
        const char *expected;
    };
    // The same zones and answers as the Linux suite.
    const Case cases[] = {
        {"Asia/Shanghai", "China Standard Time", -480, "Asia/Shanghai"},
        {"Asia/Kolkata", "India Standard Time", -330, "Asia/Calcutta"},
        {"Asia/Kathmandu", "Nepal Standard Time", -345, "Asia/Katmandu"},
        {"Australia/Eucla", "Aus Central W. Standard Time", -525, "Australia/Eucla"},
        {"America/New_York", "Eastern Standard Time", 300, "America/New_York"},
    };
    const auto c =
        std::find_if(std::begin(cases), std::end(cases), [tz](const Case &c) { return c.tz == std::string(tz); });
    ASSERT_NE(c, std::end(cases)) << "no expectation for TZ=" << tz;
    const auto info = os::TimeZoneSource::current();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->standardName, c->standardName);
    EXPECT_EQ(info->standardBias, c->bias);
    EXPECT_EQ(host::resolveTimeZone(), c->expected);
}

/*
 * Checks the table that maps Windows zone names to IANA names, and the order in which a lookup
 * uses it. The first test pins row counts, the rows at the borders and the lower-cased keys. The
 * second hands resolveTimeZone a name, a bias and a success flag and compares the IANA answer. The
 * machine's own zone is not read here.
 */
#include "host/tunnel/time_zone.h"

#include <gtest/gtest.h>

#include <set>

using namespace larkvale;
using host::resolveTimeZone;

TEST(WindowsZoneTable, HoldsTheCldrRowsThenTheOffsetRows)
{
    const auto rows = host::timeZoneRows();
    ASSERT_EQ(rows.size(), 506u + 37u);
    // A zone has one row per territory, so its key repeats; the set brings 506 rows down to 139
    // names. The table size below then shows that none of the 37 offset keys collides with a name.
    std::set<std::string> cldrNames;
    for (std::size_t i = 0; i < 506; ++i)
        cldrNames.insert(rows[i].key);
    EXPECT_EQ(cldrNames.size(), 139u);
    EXPECT_EQ(host::windowsZoneTable.size(), 139u + 37u);
    EXPECT_STREQ(rows[506].key, "UTC-12:00");
    EXPECT_STREQ(rows[507].territory, "NU");
    EXPECT_STREQ(rows.back().iana, "Pacific/Kiritimati");

    // Keys are lower-cased, and each zone keeps its first ("001") row.
    const auto &china = host::windowsZoneTable.at("china standard time");
    EXPECT_EQ(china, std::make_pair(std::string("001"), std::string("Asia/Shanghai")));
    EXPECT_EQ(host::windowsZoneTable.at("utc").second, "Etc/UTC");
    EXPECT_EQ(host::windowsZoneTable.at("mountain standard time (mexico)").second, "America/Chihuahua");
    EXPECT_EQ(host::windowsZoneTable.count("south sudan standard time"), 1u);
    EXPECT_EQ(host::windowsZoneTable.count("yukon standard time"), 1u);
    EXPECT_EQ(host::windowsZoneTable.count("China Standard Time"), 0u);
}

TEST(ResolveTimeZone, NameFirstThenStandardOffset)
{
    struct Case {
        const char *name;
        // Minutes added to local time to reach UTC, so zones to the east are negative: UTC+8 is
        // -480.
        int bias;
        // When false the result is empty, even where name and bias both fit.
        bool ok;
        const char *expected;
    };
    // A bias without an offset row, such as 210 or -1, gives an empty string, not a near match.
    const Case cases[] = {
        // The name decides even when the bias says otherwise: no offset step.
        {"China Standard Time", 0, true, "Asia/Shanghai"},
        {"cHINA sTANDARD tIME", 300, true, "Asia/Shanghai"},
        {"UTC", -480, true, "Etc/UTC"},
        {"W. Europe Standard Time", -60, true, "Europe/Berlin"},
        // Localised names: the bias decides.
        {"\xE4\xB8\xAD\xE5\x9B\xBD\xE6\xA0\x87\xE5\x87\x86\xE6\x97\xB6\xE9\x97\xB4", -480, true, "Asia/Shanghai"},
        {"Indien Normalzeit", -330, true, "Asia/Calcutta"},
        {"Nepal localised", -345, true, "Asia/Katmandu"},
        {"Chatham localised", -765, true, "Pacific/Chatham"},
        {"Marquesas localised", 570, true, "Pacific/Marquesas"},
        {"Greenwich localisé", 0, true, "Europe/London"},
        {"Niue localised", 660, true, "Pacific/Niue"},
        {"Kiritimati localised", -840, true, "Pacific/Kiritimati"},
        {"Newfoundland localised", 210, true, ""},
        {"", -1, true, ""},
        {"China Standard Time", -480, false, ""},
        // An offset key typed as a name is found by name too.
        {"utc+05:45", 0, true, "Asia/Katmandu"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveTimeZone(c.name, c.bias, c.ok), c.expected) << c.name << " bias " << c.bias;
}

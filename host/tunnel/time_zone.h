#pragma once
// The machine's time zone as an IANA identifier, by the Windows zone name or, failing that, the standard offset.

#include <map>
#include <span>
#include <string>
#include <utility>

namespace larkvale::host {

struct TimeZoneRow {
    const char *key;
    const char *territory;
    const char *iana;
};

// Lower-cased key → (territory, IANA identifier); the first row for a key wins. Read-only after static initialisation.
using WindowsZoneTable = std::map<std::string, std::pair<std::string, std::string>>;
extern const WindowsZoneTable windowsZoneTable;

// The rows in insertion order: the CLDR windowsZones mapping, then the rows keyed by UTC offset.
std::span<const TimeZoneRow> timeZoneRows();

// The lookup itself: standard-time name first, then the offset key built from bias (minutes, UTC minus local
// standard time). ok = false stands for time-zone information that could not be read. Empty when nothing matches.
std::string resolveTimeZone(const std::string &standardName, int bias, bool ok);

// The same for the running system, whose zone is first given its Windows standard name.
std::string resolveTimeZone();

// The Windows standard name of an IANA zone by the CLDR rows ("001" rows first, aliases matched through the tz
// database); empty when the zone has none.
std::string windowsZoneNameFor(const std::string &ianaId);

} // namespace larkvale::host

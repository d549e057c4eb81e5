#pragma once
// Reads the system's time zone: its name as the system gives it (Windows standard name or IANA identifier) and its
// standard-time bias; compares zones through the tz database where there is one.

#include <optional>
#include <string>

namespace larkvale::os {

class TimeZoneSource {
public:
    struct Info {
        // Windows: the zone's standard-time name, possibly localised; empty elsewhere.
        std::string standardName;
        // Elsewhere: as the system names it (TZ, /etc/timezone or the /etc/localtime link); may be an alias.
        std::string ianaId;
        // Minutes to add to local standard time to get UTC (east of UTC is negative); daylight saving plays no part.
        int standardBias = 0;
    };

    // Read anew on every call, so a change of the system zone is seen; nullopt when it cannot be read.
    static std::optional<Info> current();

    // Whether two identifiers name the same zone of the system's tz database: equal names, links to one file,
    // hard links or identical copies (distributions differ in how they store aliases such as Asia/Calcutta).
    // Without a tz database (Windows) only equal names match.
    static bool sameZone(const std::string &a, const std::string &b);

    // TZDIR when set, else the system's zoneinfo directory; empty without a tz database.
    static std::string zoneInfoDirectory();
};

} // namespace larkvale::os

#include "platform/os/time_zone_source.h"

#include "platform/os/win32/wide_text.h"

#include <windows.h>

#include <cwchar>

namespace larkvale::os {

std::optional<TimeZoneSource::Info> TimeZoneSource::current()
{
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return std::nullopt;
    Info info;
    // The standard-time name, not the daylight one; it is localised on a Windows of another language.
    info.standardName =
        win32::narrow(std::wstring_view(zone.StandardName, ::wcsnlen(zone.StandardName, std::size(zone.StandardName))));
    info.standardBias = static_cast<int>(zone.Bias);
    return info;
}

bool TimeZoneSource::sameZone(const std::string &a, const std::string &b)
{
    return a == b;
}

std::string TimeZoneSource::zoneInfoDirectory()
{
    return {};
}

} // namespace larkvale::os

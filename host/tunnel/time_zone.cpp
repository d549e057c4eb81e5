#include "host/tunnel/time_zone.h"

#include "platform/os/time_zone_source.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace larkvale::host {

namespace {

constexpr TimeZoneRow kRows[] = {
#include "host/tunnel/time_zone_rows.inc"
};

// The rows file ends with the rows keyed by UTC offset; those are not Windows zone names.
constexpr std::size_t kOffsetRowCount = 37;
constexpr std::span<const TimeZoneRow> kZoneNameRows(kRows, std::size(kRows) - kOffsetRowCount);

std::string lowerAscii(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

WindowsZoneTable buildTable()
{
    WindowsZoneTable table;
    for (const auto &row : kRows)
        table.emplace(lowerAscii(row.key), std::make_pair(std::string(row.territory), std::string(row.iana)));
    return table;
}

const std::string *lookup(const std::string &key)
{
    auto it = windowsZoneTable.find(lowerAscii(key));
    return it == windowsZoneTable.end() ? nullptr : &it->second.second;
}

template<typename Match>
std::string firstMatchingZoneName(Match match)
{
    // The "001" rows first: they give each Windows zone its main city.
    for (const auto &row : kZoneNameRows) {
        if (std::string_view(row.territory) == "001" && match(std::string_view(row.iana)))
            return row.key;
    }
    for (const auto &row : kZoneNameRows) {
        std::string_view list(row.iana);
        while (!list.empty()) {
            const auto space = list.find(' ');
            if (match(list.substr(0, space)))
                return row.key;
            list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
        }
    }
    return {};
}

} // namespace

const WindowsZoneTable windowsZoneTable = buildTable();

std::span<const TimeZoneRow> timeZoneRows()
{
    return kRows;
}

std::string resolveTimeZone(const std::string &standardName, int bias, bool ok)
{
    if (!ok)
        return {};
    if (const std::string *iana = lookup(standardName))
        return *iana;
    const int hours = bias / 60;
    char key[32];
    std::snprintf(key, sizeof key, "UTC%c%02d:%02d", hours > 0 ? '-' : '+', std::abs(hours), std::abs(bias % 60));
    const std::string *iana = lookup(key);
    return iana ? *iana : std::string();
}

std::string windowsZoneNameFor(const std::string &ianaId)
{
    std::string name = firstMatchingZoneName([&ianaId](std::string_view id) { return id == ianaId; });
    if (name.empty()) {
        name = firstMatchingZoneName(
            [&ianaId](std::string_view id) { return os::TimeZoneSource::sameZone(ianaId, std::string(id)); });
    }
    return name;
}

std::string resolveTimeZone()
{
    const auto system = os::TimeZoneSource::current();
    if (!system)
        return resolveTimeZone({}, 0, false);
    // Windows names its zone itself; elsewhere the IANA zone is given its Windows name first.
    std::string name = system->standardName;
    if (name.empty())
        name = windowsZoneNameFor(system->ianaId);
    // Like a Windows whose zone name is localised: the name misses the table and the offset decides.
    if (name.empty())
        name = system->ianaId;
    return resolveTimeZone(name, system->standardBias, true);
}

} // namespace larkvale::host

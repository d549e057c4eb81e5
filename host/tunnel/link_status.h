#pragma once
// The tunnel state as the host holds it: an index whose name crosses the channel.

#include <cstdint>
#include <string_view>

namespace larkvale::host {

enum class LinkStatus : std::int32_t { Closed = 0, Opening = 1, Closing = 2, Opened = 3 };

constexpr std::string_view linkStatusName(LinkStatus s)
{
    switch (s) {
    case LinkStatus::Closed: return "closed";
    case LinkStatus::Opening: return "opening";
    case LinkStatus::Closing: return "closing";
    case LinkStatus::Opened: return "opened";
    }
    return "closed";
}

// Receives the status announcements of the worker sequences (the VPN plug-in in the host, a recorder in tests).
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void changeStatus(LinkStatus status) = 0;
};

} // namespace larkvale::host

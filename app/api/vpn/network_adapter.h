#pragma once
// One network interface: its name and the first address the system lists for it.

#include <QString>

#include <utility>

namespace larkvale {

class NetworkAdapter {
public:
    NetworkAdapter() = default;
    NetworkAdapter(QString name, QString ipAddress) : name(std::move(name)), ipAddress(std::move(ipAddress)) {}

    bool operator==(const NetworkAdapter &) const = default;

    // Empty on a fresh adapter.
    QString name;
    QString ipAddress;
};

} // namespace larkvale

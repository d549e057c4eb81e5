#pragma once
// The connectivity probe: which kinds of network connection the machine has up right now.

#include <QNetworkInterface>
#include <QStringList>

namespace larkvale::os {

class Connectivity {
public:
    // "wifi", "ethernet", "mobile", "vpn" or "other", one per kind present and in that order; {"none"} when no
    // interface other than loopback is up and running.
    static QStringList connectionKinds();

    struct Interface {
        QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
        QNetworkInterface::InterfaceFlags flags;
    };
    // The classification alone, for a given interface list.
    static QStringList kindsOf(const QList<Interface> &interfaces);
};

} // namespace larkvale::os

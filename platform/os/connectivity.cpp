/*
 * Reduces the machine's network interfaces to a short list of connection kinds. The system query
 * only collects types and flags; the classification works on that plain list, so it can be run on
 * made-up interfaces as well.
 */
#include "platform/os/connectivity.h"

namespace larkvale::os {

namespace {

QString kindOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Wifi: return QStringLiteral("wifi");
    case QNetworkInterface::Ethernet: return QStringLiteral("ethernet");
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Ieee80216:
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN: return QStringLiteral("mobile");
    case QNetworkInterface::Virtual: return QStringLiteral("vpn");
    default: return QStringLiteral("other");
    }
}

} // namespace

QStringList Connectivity::kindsOf(const QList<Interface> &interfaces)
{
    static const QStringList order{QStringLiteral("wifi"), QStringLiteral("ethernet"), QStringLiteral("mobile"),
                                   QStringLiteral("vpn"), QStringLiteral("other")};
    QStringList present;
    for (const Interface &i : interfaces) {
        // An interface can be enabled yet have no working link, so both flags are required.
        const bool up = i.flags.testFlag(QNetworkInterface::IsUp) && i.flags.testFlag(QNetworkInterface::IsRunning);
        if (!up || i.flags.testFlag(QNetworkInterface::IsLoopBack) || i.type == QNetworkInterface::Loopback)
            continue;
        present.append(kindOf(i.type));
    }
    QStringList kinds;
    // Walking the fixed order sorts the result and removes duplicates at once: ethernet, wifi,
    // wifi comes out as wifi, ethernet.
    for (const QString &kind : order) {
        if (present.contains(kind))
            kinds.append(kind);
    }
    // The list is never empty; with nothing usable it holds the single word none.
    return kinds.isEmpty() ? QStringList{QStringLiteral("none")} : kinds;
}

QStringList Connectivity::connectionKinds()
{
    QList<Interface> interfaces;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        interfaces.append({i.type(), i.flags()});
    return kindsOf(interfaces);
}

} // namespace larkvale::os

#pragma once
// The local side of the tunnel proxy: its upstream server, its SOCKS endpoint, bind address and rule file.

#include <QString>

#include <nlohmann/json.hpp>

namespace larkvale {

class ClientSettings {
public:
    ClientSettings() = default;

    // Listen address, listen port, log file and stat address go out as the fixed values, whatever these hold:
    // the tunnel program and the statistics receiver are wired to exactly those.
    nlohmann::ordered_json toJson() const;

    QString server;
    int serverPort = 0;
    QString listenAddress = QStringLiteral("127.0.0.1");
    int listenPort = 1080;
    QString bindIfaddress;
    QString aclFile = QStringLiteral("go-china.acl");
    QString logFile;
    QString statAddress = QStringLiteral("127.0.0.1:1090");
    // A fresh random text per open; the proxy puts it into every statistics datagram, so the receiver can tell
    // our proxy's reports from anyone else's. Left out of the document when empty.
    QString statToken;
};

} // namespace larkvale

#pragma once
// The API host name and the candidate hosts that may carry its requests, best first.

#include "app/utils/json_fields.h"

#include <QString>
#include <QStringList>

namespace larkvale::api {

struct HostConfig {
    // Base address of every request and the value of its "host" header.
    QString apiHost;
    // Host names or addresses, the one in use first.
    QStringList ipList;

    // {"api_host": ..., "ip_list": [...]}; absent or null keys read as "" and an empty list.
    static HostConfig fromJson(const Json &json);
    Json toJson() const;

    // The first candidate, "" when there is none.
    QString currentIp() const;
    // Puts host at the front (removing its first occurrence); does nothing while the list is empty.
    void moveIpToFirst(const QString &host);

    bool operator==(const HostConfig &) const = default;
};

} // namespace larkvale::api

/*
 * Converts HostConfig to and from JSON and keeps its candidate list ordered, the host in use
 * first.
 */
#include "app/api/http/model/host_config.h"

namespace larkvale::api {

HostConfig HostConfig::fromJson(const Json &json)
{
    const Json &o = json::object(json, "HostConfig");
    HostConfig c;
    c.apiHost = json::read<QString>(o, "api_host").value_or(QString());
    c.ipList = json::read<QList<QString>>(o, "ip_list").value_or(QStringList());
    return c;
}

Json HostConfig::toJson() const
{
    Json out = Json::object();
    out["api_host"] = json::Value<QString>::write(apiHost);
    out["ip_list"] = json::Value<QList<QString>>::write(ipList);
    return out;
}

QString HostConfig::currentIp() const
{
    return ipList.isEmpty() ? QString() : ipList.constFirst();
}

void HostConfig::moveIpToFirst(const QString &host)
{
    if (ipList.isEmpty())
        return;
    // Removed before it is prepended, so [a, b, c] with c becomes [c, a, b]; an unlisted host is
    // simply added in front.
    ipList.removeOne(host);
    ipList.prepend(host);
}

} // namespace larkvale::api

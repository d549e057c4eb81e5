#include "app/ui/controller/smart_host_interceptor.h"

#include "app/api/http/my_httpoverrides.h"

namespace larkvale {

SmartHostInterceptor::SmartHostInterceptor(std::shared_ptr<api::HostConfig> config) : m_config(std::move(config)) {}

void SmartHostInterceptor::onRequest(api::HttpRequestOptions &options)
{
    const QString apiHost = m_config->apiHost;
    const QString candidate = m_config->currentIp();
    if (!apiHost.isEmpty()) {
        // The header names the port when it is not the scheme's default, as the address itself would.
        const int port = QUrl(options.baseUrl).port(443);
        QByteArray host =
            (apiHost.contains(u':') && !apiHost.startsWith(u'[') ? u'[' + apiHost + u']' : apiHost).toUtf8();
        if (port != 443)
            host += ':' + QByteArray::number(port);
        options.setHeader("host", host);
    }
    // No candidate yet (a fresh start-up attempt): the request keeps the API host's own address.
    if (candidate.isEmpty())
        return;
    QUrl base(options.baseUrl);
    base.setScheme(QStringLiteral("https"));
    base.setHost(candidate);
    if (!base.isValid())
        return;
    options.baseUrl = base.toString(QUrl::FullyEncoded);
    // The candidate serves the API host's certificate: verify against that name (also sent as SNI), never skip it.
    if (candidate != apiHost && !apiHost.isEmpty())
        options.peerVerifyName = apiHost;
}

std::shared_ptr<SmartHostInterceptor> SmartHostInterceptor::installedIn(const api::MyHttpoverrides &overrides)
{
    for (const auto &i : overrides.interceptors()) {
        if (auto smart = std::dynamic_pointer_cast<SmartHostInterceptor>(i))
            return smart;
    }
    return nullptr;
}

} // namespace larkvale

#pragma once
// Sends each service request to the chosen candidate host while naming the API host in "host" and in TLS.

#include "app/api/http/http_interceptor.h"
#include "app/api/http/model/host_config.h"

#include <memory>

namespace larkvale::api {
class MyHttpoverrides;
}

namespace larkvale {

class SmartHostInterceptor : public api::HttpInterceptor {
public:
    explicit SmartHostInterceptor(std::shared_ptr<api::HostConfig> config);

    // Reads the configuration as it is when the request starts.
    void onRequest(api::HttpRequestOptions &options) override;

    const std::shared_ptr<api::HostConfig> &config() const { return m_config; }

    // The failover interceptor in the factory's chain, or null.
    static std::shared_ptr<SmartHostInterceptor> installedIn(const api::MyHttpoverrides &overrides);

private:
    std::shared_ptr<api::HostConfig> m_config;
};

} // namespace larkvale

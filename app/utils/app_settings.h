#pragma once
// The application layer's deployment settings: every built-in value in one table, overridable per installation.

#include "platform/os/deployment_settings.h"

namespace larkvale {

// Keys of appSettings(); the environment variable of a key is LARKVALE_<KEY>, e.g. LARKVALE_API_HOST.
namespace setting_keys {
inline constexpr const char *apiHost = "api_host";
inline constexpr const char *apiPort = "api_port";
inline constexpr const char *apiScheme = "api_scheme";
inline constexpr const char *probeHost = "probe_host";
inline constexpr const char *probePort = "probe_port";
inline constexpr const char *makerSite = "maker_site";
inline constexpr const char *localKey = "local_key";
inline constexpr const char *tunnelKey = "tunnel_key";
inline constexpr const char *tunnelIv = "tunnel_iv";
inline constexpr const char *overTlsDomain = "over_tls_domain";
inline constexpr const char *extraCaFile = "extra_ca_file";
// A web server reached through the tunnel to prove that traffic passes; an empty host: no check.
inline constexpr const char *linkCheckHost = "link_check_host";
inline constexpr const char *linkCheckPort = "link_check_port";
} // namespace setting_keys

// Read once, on first use (larkvale.ini beside the executable, then the environment).
const os::DeploymentSettings &appSettings();

} // namespace larkvale

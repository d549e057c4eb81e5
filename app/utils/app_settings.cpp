/*
 * Supplies one process-wide table that pairs each key with its built-in value, so callers look
 * values up by key instead of spelling them out.
 */
#include "app/utils/app_settings.h"

namespace larkvale {

const os::DeploymentSettings &appSettings()
{
    using namespace setting_keys;
    // A function-local static is built once, even when several threads make the first call
    // together, and lives until exit, so the returned reference stays usable.
    static const os::DeploymentSettings settings{
        {apiHost, QStringLiteral("api.larkvale.example")},
        {apiPort, QStringLiteral("443")},
        {apiScheme, QStringLiteral("https")},
        {probeHost, QStringLiteral("www.example.com")},
        {probePort, QStringLiteral("443")},
        {makerSite, QStringLiteral("https://www.larkvale.example")},
        // Texts stored by earlier runs are readable only with the same key text.
        {localKey, QStringLiteral("Quartz-Otter_58;Fjord+Maple#7Kiw")},
        {tunnelKey, QStringLiteral("4f1a6e09d2c85b73e0a94d16f8c25b0e")},
        {tunnelIv, QStringLiteral("9c3e71b5a0d84f26")},
        {overTlsDomain, QStringLiteral("www.example.com")},
        {extraCaFile, QString()},
        {linkCheckHost, QStringLiteral("www.example.com")},
        {linkCheckPort, QStringLiteral("80")},
    };
    return settings;
}

} // namespace larkvale

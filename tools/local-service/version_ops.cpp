// The version check: the newest client version the service offers, with its notes and download page.
#include "local_service.h"
#include "op_registry.h"
#include "version_offer.h"

#include <cstdlib>

namespace larkvale::localservice {

namespace {

// A variable that is set but empty counts as unset, so the environment cannot blank a field that
// has a fallback.
std::string envOr(const char *name, const std::string &fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Serialises the offer at request time, so the answer reflects the fields as they stand then.
OpResult versionCheck(const OpRequest &, LocalService &service)
{
    return OpResult::success(service.area<VersionOffer>().toJson());
}

} // namespace

VersionOffer::VersionOffer()
    : versionName(envOr("LARKVALE_SERVICE_VERSION_NAME", "1.0.8")),
      versionCode(envOr("LARKVALE_SERVICE_VERSION_CODE", "9")),
      message(envOr("LARKVALE_SERVICE_VERSION_MESSAGE", "")),
      url(envOr("LARKVALE_SERVICE_VERSION_URL", "https://www.larkvale.example/download"))
{
}

// The two kinds of absence differ: omitName leaves the key out altogether, while an empty message
// or url keeps its key with a JSON null.
Json VersionOffer::toJson() const
{
    Json out = Json::object();
    if (!omitName)
        out["version_name"] = versionName;
    out["version_code"] = versionCode;
    out["update_type"] = updateType;
    out["message"] = message.empty() ? Json(nullptr) : Json(message);
    out["url"] = url.empty() ? Json(nullptr) : Json(url);
    return out;
}

void registerVersionOps(OpRegistry &registry)
{
    registry.add("versioncheck", "POST", versionCheck);
}

} // namespace larkvale::localservice

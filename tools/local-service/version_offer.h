#pragma once
// The client version the local service offers at "versioncheck"; tests and the demo choose it.

#include "op_types.h"

#include <string>

namespace larkvale::localservice {

struct VersionOffer {
    // Built-in offer: the client's own version, so nothing is offered unless asked. LARKVALE_SERVICE_VERSION_NAME,
    // _CODE, _MESSAGE and _URL override the fields when the offer is first made.
    VersionOffer();

    std::string versionName;
    std::string versionCode;
    int updateType = 1;
    std::string message;
    std::string url;
    // Leave the name out of the answer (a service that has no version to offer).
    bool omitName = false;

    // The envelope's data object.
    Json toJson() const;
};

} // namespace larkvale::localservice

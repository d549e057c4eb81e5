#pragma once
// Client of the version service: the newest client version the service offers.

#include "app/api/http/model/version_info.h"

#include <qcoro/qcorotask.h>

namespace larkvale::api {

// Stateless: make one per call. Failures reach the caller unchanged (HttpTextError, JsonReadError).
class UpdateHelper {
public:
    // POST "/v1/?op=versioncheck" with the base parameters only; the envelope's data read as VersionInfo.
    QCoro::Task<VersionInfo> getNewVersion() const;
};

} // namespace larkvale::api

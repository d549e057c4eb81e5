/*
 * Asks the version service for its current offer with one POST and reads the answer into a
 * VersionInfo.
 */
#include "app/api/http/update_helper.h"

#include "app/api/http/http_utils.h"

namespace larkvale::api {

QCoro::Task<VersionInfo> UpdateHelper::getNewVersion() const
{
    const Json data = co_await HttpUtils().post(QStringLiteral("/v1/?op=versioncheck"));
    co_return json::readValue<VersionInfo>(data, "data");
}

} // namespace larkvale::api

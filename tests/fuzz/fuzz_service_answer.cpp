// The response envelope and every record read from the service's answers (the decrypted tunnel parameters too):
// no crash on any body, and a record written out reads back equal.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/http/model/free_node_time.h"
#include "app/api/http/model/help_item.h"
#include "app/api/http/model/node_link.h"
#include "app/api/http/model/pair_value.h"
#include "app/api/http/model/resp_simple.h"
#include "app/api/http/model/session.h"
#include "app/api/http/model/version_info.h"
#include "app/api/http/model/vpn_config.h"

#include <concepts>

using namespace larkvale::api;

namespace {

template<typename T> void readBack(const Json &data)
{
    T record;
    try {
        record = json::readValue<T>(data, "data");
    } catch (const std::exception &) {
        return;
    }
    // Through text, as records travel and are stored.
    const Json written = json::Value<T>::write(record);
    const T again = json::readValue<T>(Json::parse(written.dump()), "data");
    if constexpr (std::equality_comparable<T>)
        FUZZ_CHECK(again == record);
    FUZZ_CHECK(json::Value<T>::write(again) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto envelope = RespSimple::fromBody(larkvale::fuzz::text(data, size));
    if (!envelope)
        return 0;
    const Json written = envelope->toJson();
    const auto again = RespSimple::fromBody(written.dump());
    FUZZ_CHECK(again && again->toJson() == written);
    if (!envelope->data)
        return 0;

    const Json &payload = *envelope->data;
    readBack<QList<NodeLink>>(payload);
    readBack<NodeLink>(payload);
    readBack<Session>(payload);
    readBack<VersionInfo>(payload);
    readBack<QList<HelpItem>>(payload);
    readBack<TipsItem>(payload);
    readBack<FreeNodeTime>(payload);
    readBack<QList<PairValue>>(payload);
    readBack<VpnConfig>(payload);
    return 0;
}

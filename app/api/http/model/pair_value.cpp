/*
 * Converts PairValue to and from JSON; a separator is stored as an ordinary pair of "line" texts
 * and is still recognised after reading.
 */
#include "app/api/http/model/pair_value.h"

namespace larkvale::api {

PairValue PairValue::fromJson(const Json &j)
{
    const Json &o = json::object(j, "PairValue");
    return {json::read<QString>(o, "title"), json::read<QString>(o, "value")};
}

Json PairValue::toJson() const
{
    Json out = Json::object();
    json::write(out, "title", title);
    json::write(out, "value", value);
    return out;
}

} // namespace larkvale::api

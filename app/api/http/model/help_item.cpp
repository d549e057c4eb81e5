/*
 * Converts help articles and configuration texts to and from JSON, two optional strings each. Both
 * fromJson methods fill their struct by position, so the reads must follow the order in which the
 * fields are declared.
 */
#include "app/api/http/model/help_item.h"

namespace larkvale::api {

HelpItem HelpItem::fromJson(const Json &j)
{
    const Json &o = json::object(j, "HelpItem");
    return {json::read<QString>(o, "title"), json::read<QString>(o, "detail")};
}

Json HelpItem::toJson() const
{
    Json out = Json::object();
    json::write(out, "title", title);
    json::write(out, "detail", detail);
    return out;
}

TipsItem TipsItem::fromJson(const Json &j)
{
    const Json &o = json::object(j, "TipsItem");
    return {json::read<QString>(o, "cfg_key"), json::read<QString>(o, "cfg_val")};
}

Json TipsItem::toJson() const
{
    Json out = Json::object();
    json::write(out, "cfg_key", cfg_key);
    json::write(out, "cfg_val", cfg_val);
    return out;
}

} // namespace larkvale::api

/*
 * Converts LinkMode to and from JSON and picks its name or description by language. Both languages
 * are stored, so a change of language needs no new answer from the service.
 */
#include "app/api/http/model/link_mode.h"

namespace larkvale::api {

namespace {

// Returns a reference to one of its arguments, so callers must pass objects that outlive the call;
// name and desc pass members and return a copy.
const std::optional<QString> &byLanguage(const QString &language, const std::optional<QString> &cn,
                                         const std::optional<QString> &en)
{
    // The match is exact: "zh" gives cn, while "zh_CN" or an empty language gives en.
    return language == QLatin1String("zh") ? cn : en;
}

} // namespace

std::optional<QString> LinkMode::name(const QString &language) const
{
    return byLanguage(language, name_cn, name_en);
}

std::optional<QString> LinkMode::desc(const QString &language) const
{
    return byLanguage(language, desc_cn, desc_en);
}

LinkMode LinkMode::fromJson(const Json &json)
{
    const Json &o = json::object(json, "LinkMode");
    LinkMode m;
    m.id = json::read<QString>(o, "id");
    m.type = json::read<qint64>(o, "type");
    m.icon = json::read<QString>(o, "icon");
    m.name_cn = json::read<QString>(o, "name_cn");
    m.name_en = json::read<QString>(o, "name_en");
    m.desc_cn = json::read<QString>(o, "desc_cn");
    m.desc_en = json::read<QString>(o, "desc_en");
    return m;
}

Json LinkMode::toJson() const
{
    Json out = Json::object();
    json::write(out, "id", id);
    json::write(out, "type", type);
    json::write(out, "icon", icon);
    json::write(out, "name_cn", name_cn);
    json::write(out, "name_en", name_en);
    json::write(out, "desc_cn", desc_cn);
    json::write(out, "desc_en", desc_en);
    return out;
}

} // namespace larkvale::api

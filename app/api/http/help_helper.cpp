/*
 * Fetches help articles and tips by POST, each through a coroutine that awaits the envelope's data
 * and checks its shape before converting it.
 */
#include "app/api/http/help_helper.h"

namespace larkvale::api {

namespace {

QCoro::Task<QList<HelpItem>> readHelpList(QCoro::Task<Json> request)
{
    const Json data = co_await std::move(request);
    // Null data fails here too; only an empty array gives an empty list.
    if (!data.is_array())
        throw JsonReadError("data", "array");
    QList<HelpItem> items;
    for (const Json &element : data)
        items.append(HelpItem::fromJson(element));
    co_return items;
}

QCoro::Task<TipsItem> readTips(QCoro::Task<Json> request)
{
    const Json data = co_await std::move(request);
    // Emptiness is checked first because front() on an empty array is undefined.
    if (!data.is_array() || data.empty())
        throw JsonReadError("data[0]", "object");
    co_return TipsItem::fromJson(data.front());
}

} // namespace

QCoro::Task<QList<HelpItem>> HelpHelper::queryHelpList() const
{
    return readHelpList(m_http.post(QStringLiteral("/v1/?op=article")));
}

QCoro::Task<TipsItem> HelpHelper::queryCommonTips(QString key) const
{
    return readTips(m_http.post(QStringLiteral("/v1/?op=common"), {{QStringLiteral("cfg_key"), key}}));
}

} // namespace larkvale::api

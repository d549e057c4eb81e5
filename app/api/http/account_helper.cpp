/*
 * Turns account operations into requests to the service and converts the answers into sessions,
 * texts or pairs. The public operations are not coroutines themselves: they build the parameters,
 * start the request and pass the pending task to a free coroutine, which awaits it and reads the
 * result. That task keeps no reference to the helper, so a temporary AccountHelper is enough.
 * Failures surface at the await: GET raises RespSimpleError, POST raises HttpTextError, and the
 * coroutines pass them on, except that the key check turns most of them into a marker session.
 */
#include "app/api/http/account_helper.h"

#include "app/api/http/resp_simple_error.h"
#include "app/config/platform_config.h"
#include "app/utils/encrypt_utils.h"
#include "app/utils/log_utils.h"

namespace larkvale::api {

namespace {

HttpParams deviceData()
{
    const auto &p = PlatformConfig::instance();
    return {{QStringLiteral("devicemodel"), p.devicemodel}, {QStringLiteral("sysversion"), p.sysversion}};
}

// Appends to the caller's fields, so those go first in the form: step, email, passwd for a
// deletion.
HttpParams credentialData(HttpParams data, const QString &email, const QString &password)
{
    const QString digest = AccountHelper::passwordDigest(email, password);
    // Both forms are registered with the logger before the request exists, because the logging
    // interceptor is handed the form fields.
    logger().addSecret(password);
    logger().addSecret(digest);
    data.append({QStringLiteral("email"), email});
    data.append({QStringLiteral("passwd"), digest});
    return data;
}

// The failure as the console shows it; never a password or key.
QString describe(const std::exception &e)
{
    // Only RespSimpleError carries an envelope to print. Replacing invalid UTF-8 matters here: the
    // strict default of dump would throw from inside the callers' catch blocks.
    if (const auto *r = dynamic_cast<const RespSimpleError *>(&e))
        return QString::fromStdString(r->resp().toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    return QString::fromUtf8(e.what());
}

QCoro::Task<Session> sessionFrom(QCoro::Task<Json> request)
{
    const Json data = co_await std::move(request);
    co_return json::readValue<Session>(data, "data");
}

QCoro::Task<Session> doCheckKey(QCoro::Task<Json> request)
{
    try {
        const Json data = co_await std::move(request);
        co_return json::readValue<Session>(data, "data");
    } catch (const RespSimpleError &e) {
        // doGet raises 400 for a lost connection, a non-2xx status or a body that is no envelope;
        // the key is then unjudged, so the caller gets the error. A 204 answer carries code 204
        // instead and ends as the marker session.
        if (e.code() == 400)
            throw;
    } catch (const std::exception &) {
        // Any other failure means the key is not usable any more.
    }
    Session invalid;
    invalid.user_type = -1;
    co_return invalid;
}

QCoro::Task<QString> doQueryDelAccountInfo(QCoro::Task<Json> request)
{
    try {
        const Json data = co_await std::move(request);
        co_return json::read<QString>(json::object(data, "data"), "detail").value_or(QString());
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("queryDelAccountInfo failed: ") + describe(e));
        throw;
    }
}

// The result is true or an exception, never false.
QCoro::Task<bool> doDeleteAccount(QCoro::Task<Json> request)
{
    try {
        co_await std::move(request);
        co_return true;
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("deleteAccount failed: ") + describe(e));
        throw;
    }
}

QCoro::Task<QList<PairValue>> doQueryDataPlanInfo(QCoro::Task<Json> request)
{
    try {
        const Json data = co_await std::move(request);
        // Converted inside the try, so an answer of the wrong shape is logged like a failed
        // request.
        co_return AccountHelper::dataPlanPairs(data);
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("queryDataPlanInfo failed: ") + describe(e));
        throw;
    }
}

} // namespace

QList<PairValue> AccountHelper::dataPlanPairs(const Json &data)
{
    QList<PairValue> out;
    // An envelope without data arrives as null and means no plan, not an error.
    if (data.is_null())
        return out;
    if (!data.is_array())
        throw JsonReadError("data", "array");
    for (std::size_t g = 0; g < data.size(); ++g) {
        const std::string name = "data[" + std::to_string(g) + "]";
        const Json &group = json::object(data[g], name.c_str());
        // Added even before the first group and for one without content: groups holding [a, b] and
        // [] give line, a, b, line.
        out.append(PairValue::line());
        out += json::read<QList<PairValue>>(group, "content").value_or(QList<PairValue>());
    }
    return out;
}

QString AccountHelper::_md5(const QString &text)
{
    return EncryptUtils::md5(text);
}

// Lower-casing both parts makes the digest independent of letter case; the e-mail field itself is
// still sent as typed.
QString AccountHelper::passwordDigest(const QString &email, const QString &password)
{
    return _md5(email.toLower() + _md5(password.toLower()));
}

QCoro::Task<Session> AccountHelper::autoRegister() const
{
    return sessionFrom(m_http.post(QStringLiteral("/v1/?op=signin"), deviceData(), HttpUtils::kSessionAnswerBytes));
}

QCoro::Task<Session> AccountHelper::login(QString email, QString password) const
{
    return sessionFrom(m_http.post(QStringLiteral("/v1/?op=login"), credentialData(deviceData(), email, password),
                                   HttpUtils::kSessionAnswerBytes));
}

QCoro::Task<Session> AccountHelper::registerAccount(QString email, QString password) const
{
    return sessionFrom(m_http.post(QStringLiteral("/v1/?op=signup"), credentialData(deviceData(), email, password),
                                   HttpUtils::kSessionAnswerBytes));
}

QCoro::Task<Session> AccountHelper::checkKey(QString key) const
{
    // The given key replaces a base parameter of the same name for this request only, so a key can
    // be checked without becoming the current one.
    return doCheckKey(m_http.get(QStringLiteral("/v1/?op=keyinfo"), {{QStringLiteral("_key"), key}}));
}

QCoro::Task<QString> AccountHelper::queryDelAccountInfo() const
{
    return doQueryDelAccountInfo(
        m_http.get(QStringLiteral("/v1/?op=accountdelete"), {{QStringLiteral("step"), QStringLiteral("1")}}));
}

QCoro::Task<bool> AccountHelper::deleteAccount(QString email, QString password) const
{
    // Step 2 of the operation whose step 1 is the query above; this one is a POST and needs the
    // credentials.
    return doDeleteAccount(
        m_http.post(QStringLiteral("/v1/?op=accountdelete"),
                    credentialData({{QStringLiteral("step"), QStringLiteral("2")}}, email, password)));
}

QCoro::Task<QList<PairValue>> AccountHelper::queryDataPlanInfo() const
{
    return doQueryDataPlanInfo(m_http.get(QStringLiteral("/v1/?op=accountv2")));
}

} // namespace larkvale::api

/*
 * Turns each request, answer and failure into one debug line with its secrets masked, and keeps a
 * short history of outcomes for the diagnostics report. The history is written before the log
 * level is checked, so it fills even when debug lines are off. Addresses go through redactUrl,
 * free text through redactText, and bodies through redactBody, which prefers the JSON path and
 * falls back to text. That history is one static list shared by the whole process, not one per
 * interceptor.
 */
#include "app/api/http/log_interceptor.h"

#include "app/api/http/model/bounded_json.h"
#include "app/utils/json_fields.h"
#include "app/utils/log_utils.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QUrlQuery>

namespace larkvale::api {

namespace {

const QString kHidden = QStringLiteral("<hidden>");
constexpr qsizetype kMaxLoggedBody = 4096;

// Names under which the service or we send a secret: the session key, passwords, the device id.
bool isSecretName(const QString &name)
{
    // Compared as whole names without regard to case, so "uuid" and "PassWd" match too.
    static const QStringList names{QStringLiteral("_key"), QStringLiteral("passwd"), QStringLiteral("password"),
                                   QStringLiteral("UUID")};
    return names.contains(name, Qt::CaseInsensitive);
}

// Operations whose whole "data" is a secret: the tunnel parameters, decryptable with the built-in key.
bool answerIsSecret(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("op")) == QLatin1String("acceleratev2");
}

void redactJson(Json &j)
{
    if (j.is_object()) {
        // A secret name hides its whole value, even an object or array, and a null stays null, so
        // the log still shows that nothing was sent. For example [{"_key":"x","n":1}] becomes
        // [{"_key":"<hidden>","n":1}].
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (isSecretName(QString::fromStdString(it.key())) && !it->is_null())
                *it = kHidden.toStdString();
            else
                redactJson(*it);
        }
    } else if (j.is_array()) {
        for (auto &e : j)
            redactJson(e);
    }
}

constexpr qsizetype kKeptOutcomes = 50;

QStringList &outcomes()
{
    static QStringList kept;
    return kept;
}

// The operation a request stands for: the "op" of the service's address, else the path (a rule file, a picture).
QString operationOf(const QUrl &url)
{
    const QString op = QUrlQuery(url).queryItemValue(QStringLiteral("op"));
    return op.isEmpty() ? url.path() : op;
}

void record(const QUrl &url, const QString &outcome)
{
    QStringList &kept = outcomes();
    kept.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + operationOf(url) + QStringLiteral(": ") +
                outcome);
    // One entry is added per call, so dropping one is enough: the 51st pushes out the oldest.
    if (kept.size() > kKeptOutcomes)
        kept.removeFirst();
}

} // namespace

QStringList LogInterceptor::recentOutcomes()
{
    return outcomes();
}

QString LogInterceptor::redactUrl(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString(QUrl::FullyEncoded);
    // Split while still encoded, so that a "%26" inside a value does not cut the item in two.
    QStringList items = url.query(QUrl::FullyEncoded).split(u'&');
    for (QString &item : items) {
        const qsizetype eq = item.indexOf(u'=');
        // The name is decoded before the comparison, so "%5Fkey=abc" is recognised as "_key"; an
        // item without "=" counts as a name.
        const QString name = QUrl::fromPercentEncoding(item.left(eq < 0 ? item.size() : eq).toUtf8());
        if (isSecretName(name))
            item = item.left(eq < 0 ? item.size() : eq) + u'=' + kHidden;
    }
    QUrl copy = url;
    copy.setQuery(QString());
    // The query is joined by hand because setting it on the URL would percent-encode the angle
    // brackets of the placeholder.
    return copy.toString(QUrl::FullyEncoded) + u'?' + items.join(u'&');
}

QString LogInterceptor::redactText(QString text)
{
    // A value ends at "&", white space, a quote or "<", so "?_KEY=abc&x=1" becomes
    // "?_KEY=<hidden>&x=1", the name keeping its case.
    static const QRegularExpression pairs(QStringLiteral("(_key|passwd|password|UUID)=[^&\\s\"'<]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    return text.replace(pairs, QStringLiteral("\\1=") + kHidden);
}

QString LogInterceptor::redactDocument(Json document)
{
    redactJson(document);
    // Invalid UTF-8 is replaced, because the default handler of dump would throw while a log line
    // is being written.
    return QString::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString LogInterceptor::redactBody(const QByteArray &body)
{
    // Within the limits: the redaction and the writing recurse.
    if (auto j = json::parseBounded(std::string_view(body.constData(), std::size_t(body.size()))))
        return redactDocument(std::move(*j));
    // Only the first 4096 bytes are converted and searched; a body of 5000 bytes ends in "...
    // (5000 bytes)".
    QString text = redactText(QString::fromUtf8(body.left(kMaxLoggedBody)));
    if (body.size() > kMaxLoggedBody)
        text += QStringLiteral("... (%1 bytes)").arg(body.size());
    return text;
}

// Concatenated, not arg()-formatted: addresses hold "%2F" and the like.
void LogInterceptor::onRequest(HttpRequestOptions &options)
{
    if (!logger().enabled(LogLevel::Debug))
        return;
    logger().d(QStringLiteral("http request: ") + QString::fromLatin1(options.method) + u' ' +
               redactUrl(options.url()));
}

QString LogInterceptor::bodyText(const QByteArray &body) const
{
    return m_textBodies ? redactBody(body) : QStringLiteral("(%1 bytes)").arg(body.size());
}

void LogInterceptor::onResponse(const HttpResponseInfo &response)
{
    QString outcome = QStringLiteral("HTTP ") + QString::number(response.statusCode);
    // The type is checked first because get would throw on a code sent as a string.
    if (response.document && response.document->is_object() && response.document->contains("code") &&
        (*response.document)["code"].is_number_integer())
        outcome += QStringLiteral(", code ") + QString::number((*response.document)["code"].get<long long>());
    record(response.url, outcome);
    if (!logger().enabled(LogLevel::Debug))
        return;
    // The caller's parse is reused: a body is parsed once.
    QString body;
    if (m_textBodies && answerIsSecret(response.url)) {
        // Without a parsed object the log shows "{}" and not the raw body, which could hold the
        // tunnel parameters.
        Json shown = response.document && response.document->is_object() ? *response.document : Json::object();
        if (shown.contains("data"))
            shown["data"] = kHidden.toStdString();
        body = redactDocument(std::move(shown));
    } else {
        body = m_textBodies && response.document ? redactDocument(*response.document) : bodyText(response.body);
    }
    logger().d(QStringLiteral("http response: ") + redactUrl(response.url) + u' ' +
               QString::number(response.statusCode) + u' ' + body);
}

void LogInterceptor::onError(const HttpErrorInfo &error)
{
    // A failure before any HTTP status arrived is recorded as "none".
    const QString status = error.statusCode ? QString::number(*error.statusCode) : QStringLiteral("none");
    record(error.url, QStringLiteral("failed, HTTP ") + status);
    if (!logger().enabled(LogLevel::Debug))
        return;
    logger().d(
        QStringLiteral("http error: ") + redactUrl(error.url) + u' ' + redactText(error.error) +
        QStringLiteral(" status ") + status + u' ' + redactText(error.reason) + u' ' +
        (answerIsSecret(error.url) ? QStringLiteral("(%1 bytes)").arg(error.body.size()) : bodyText(error.body)));
}

} // namespace larkvale::api

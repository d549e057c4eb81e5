/*
 * Edits and serialises a request's ordered name and value lists; query and form body share one
 * encoder, so both follow the same escaping.
 */
#include "app/api/http/http_request_options.h"

namespace larkvale::api {

void HttpRequestOptions::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequestOptions::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray HttpRequestOptions::encode(const HttpParams &params)
{
    QByteArray out;
    for (const auto &[name, value] : params) {
        if (!out.isEmpty())
            out += '&';
        // Escaping both sides keeps separators unambiguous: a value "a&b" becomes "a%26b".
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// Names match case-sensitively here, unlike header names.
void HttpRequestOptions::setParam(HttpParams &params, const QString &name, const QString &value)
{
    for (auto &p : params) {
        if (p.first == name) {
            p.second = value;
            return;
        }
    }
    params.append({name, value});
}

QUrl HttpRequestOptions::url() const
{
    QByteArray text = baseUrl.toUtf8() + path.toUtf8();
    const QByteArray query = encode(queryParameters);
    // The path "/v1/?op=login" with a parameter x=1 ends as "/v1/?op=login&x=1".
    if (!query.isEmpty())
        text += (path.contains(u'?') ? '&' : '?') + query;
    // The text is already encoded; strict parsing yields an invalid URL instead of repairing a
    // malformed one.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QByteArray HttpRequestOptions::body() const
{
    return encode(formData);
}

} // namespace larkvale::api

#pragma once
// First interceptor of every service client: debug lines for requests, answers and failures, secrets left out.

#include "app/api/http/http_interceptor.h"
#include "app/utils/json_fields.h"

namespace larkvale::api {

class LogInterceptor : public HttpInterceptor {
public:
    // Binary answers (pictures) are logged by their size only.
    explicit LogInterceptor(bool textBodies = true) : m_textBodies(textBodies) {}

    void onRequest(HttpRequestOptions &options) override;
    void onResponse(const HttpResponseInfo &response) override;
    void onError(const HttpErrorInfo &error) override;

    // The address with the values of "_key", "passwd" and "password" hidden.
    static QString redactUrl(const QUrl &url);
    // Free text (an error description that repeats the address) with name=value pairs of those names hidden.
    static QString redactText(QString text);
    // A JSON body with those keys' values hidden at any depth; other bodies with name=value pairs hidden.
    static QString redactBody(const QByteArray &body);
    // A parsed JSON body, the same way.
    static QString redactDocument(Json document);
    // The last requests' operations and outcomes ("12:00:01 nodelistv2: HTTP 200, code 0"), oldest first; no body,
    // no address. For the diagnostics report.
    static QStringList recentOutcomes();

private:
    QString bodyText(const QByteArray &body) const;

    bool m_textBodies;
};

} // namespace larkvale::api

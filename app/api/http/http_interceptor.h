#pragma once
// A hook on every request a service client sends: it may rewrite the request and watch answers and failures.

#include "app/api/http/http_request_options.h"
#include "app/utils/json_fields.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace larkvale::api {

struct HttpResponseInfo {
    QUrl url;
    int statusCode = 0;
    QString reason;
    QByteArray body;
    // The body as parsed once for the caller, when it was JSON within the limits; not owned.
    const Json *document = nullptr;
};

struct HttpErrorInfo {
    QUrl url;
    QString error;
    std::optional<int> statusCode;
    QString reason;
    QByteArray body;
};

class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    // Called in chain order before the request is sent; may change the base address, headers or parameters.
    virtual void onRequest(HttpRequestOptions &options) { (void)options; }
    virtual void onResponse(const HttpResponseInfo &response) { (void)response; }
    virtual void onError(const HttpErrorInfo &error) { (void)error; }
};

} // namespace larkvale::api

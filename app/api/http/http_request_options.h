#pragma once
// One request as interceptors see it: base address, path, ordered query, headers and form body.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace larkvale::api {

// Ordered name → value pairs: base parameters, GET data and POST form fields.
using HttpParams = QList<QPair<QString, QString>>;

struct HttpRequestOptions {
    QByteArray method;
    // Scheme, host and port, e.g. "https://api.larkvale.example".
    QString baseUrl;
    // Relative to the base address; carries the operation in its own query ("/v1/?op=login").
    QString path;
    HttpParams queryParameters;
    HttpParams formData;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Name the server certificate must carry when it differs from the address's host (host failover).
    QString peerVerifyName;

    // Replaces a header of the same name (case-insensitive) or appends it.
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;

    // Base address, path, then "&" (or "?" when the path has no query) and the encoded query parameters.
    QUrl url() const;
    // The form body: encoded name "=" encoded value, joined by "&".
    QByteArray body() const;

    static QByteArray encode(const HttpParams &params);
    // Sets name to value keeping its place, or appends it.
    static void setParam(HttpParams &params, const QString &name, const QString &value);
};

} // namespace larkvale::api

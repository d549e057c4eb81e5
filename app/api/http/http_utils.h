#pragma once
// The only road to the service's HTTP API: base parameters, GET/POST with the response envelope, downloads.

#include "app/api/http/http_request_options.h"
#include "app/utils/json_fields.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace larkvale::api {

class MyHttpoverrides;

// What a download must satisfy before it replaces its target.
struct DownloadRules {
    bool httpsOnly = false;
    qint64 maxBytes = -1; // none when negative
    QString crc32;        // the CRC-32 in lower-case hex without leading zeros; none when empty
};

// Stateless: make one per call. GET fails with RespSimpleError, POST and downloads with HttpTextError.
class HttpUtils {
public:
    // Uses the installed client factory.
    HttpUtils();
    explicit HttpUtils(std::shared_ptr<MyHttpoverrides> overrides);

    // Sets one base parameter of every later request; a name set again keeps its place.
    static void setParameter(const QString &name, const QString &value);
    // The base parameters in their order.
    static HttpParams parameters();
    // Test seam: forget every base parameter.
    static void clearParameters();
    // Installs the client factory made from the deployment settings, unless one is installed already.
    static void initHttpOverrides();
    // Loads the TLS library and the default trust on a worker thread, so that the first client made on the UI
    // thread finds them ready instead of loading them there. Once per scope; later calls do nothing.
    static void prepareTls();
    // Opens connections to the API host for the requests that follow (see MyHttpoverrides::preconnect).
    static void preconnect(int connections);
    // Network pictures (node and mode icons) come through this client: its trust, time-outs, size cap and log.
    static std::function<QCoro::Task<QByteArray>(QUrl url, qint64 maxBytes)> imageFetcher();

    // Size caps of answers: most are small, a session's smaller still; the node list may be large. A larger
    // answer is a failure like a malformed one.
    static constexpr qint64 kAnswerBytes = 1024 * 1024;
    static constexpr qint64 kSessionAnswerBytes = 64 * 1024;
    static constexpr qint64 kNodeListAnswerBytes = 8 * 1024 * 1024;
    // Answers longer than this are parsed on a worker thread, so the UI keeps turning.
    static constexpr qint64 kParseInlineBytes = 64 * 1024;

    // GET path (with the request's own data as further query parameters) → the envelope's "data".
    QCoro::Task<Json> get(QString path, HttpParams data = {}, qint64 maxBytes = kAnswerBytes) const;
    // POST path with data form-encoded as the body → the envelope's "data".
    QCoro::Task<Json> post(QString path, HttpParams data = {}, qint64 maxBytes = kAnswerBytes) const;
    // GET of a full address (a picture) → its body, at most maxBytes; no base parameters, no host failover.
    // Fails with HttpTextError.
    QCoro::Task<QByteArray> fetchBytes(QString address, qint64 maxBytes) const;
    using DownloadRules = api::DownloadRules;
    // Downloads a full address into targetPath; on failure (a rule broken among them) the target is left as it
    // was. It is replaced at once, whole, only when everything arrived and passed.
    QCoro::Task<bool> downloadFile(QString address, QString targetPath, DownloadRules rules = {}) const;

    // The request a new client would send now: base address, a copy of the base parameters, content type.
    HttpRequestOptions _newHttp(const QByteArray &method, const QString &path) const;

private:
    std::shared_ptr<MyHttpoverrides> m_overrides;
};

} // namespace larkvale::api

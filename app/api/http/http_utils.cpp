#include "app/api/http/http_utils.h"

#include "app/api/http/http_text_error.h"
#include "app/api/http/log_interceptor.h"
#include "app/api/http/model/bounded_json.h"
#include "app/api/http/my_httpoverrides.h"
#include "app/api/http/resp_simple_error.h"
#include "app/utils/log_utils.h"
#include "platform/state/scope.h"
#include "platform/state/thread_finished.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <zlib.h>

namespace larkvale::api {

namespace {

const QString kPostError = QStringLiteral("error");
const QString kDownloadError = QStringLiteral("download file exception");

// The base parameters of the current scope (one per application run; one per test).
struct BaseParameters {
    HttpParams params;
};

HttpParams &baseParameters()
{
    return state::Scope::get<BaseParameters>().params;
}

// A request body that reads once. Qt's HTTP layer sends a request again, unasked, when the connection closes
// before the answer begins; it rewinds the body first, and a body that refuses to rewind turns that resend into
// a failure. The request has then reached the server exactly once, so a sign-up cannot be made twice.
class SendOnceBody final : public QIODevice {
public:
    explicit SendOnceBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(m_data.size()) - m_read);
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Sends method with body through nam so that it goes out at most once (see SendOnceBody). A GET carries an
// empty body, announced as "Content-Length: 0".
QNetworkReply *sendOnce(QNetworkAccessManager &nam, QNetworkRequest req, const QByteArray &method,
                        const QByteArray &body)
{
    req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Unbuffered, so the transport reads from the body itself and must ask it to rewind before a resend.
    req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *device = new SendOnceBody(body, nullptr);
    QNetworkReply *reply = nam.sendCustomRequest(req, method, device);
    device->setParent(reply);
    return reply;
}

// Replies finish inside Qt's own handling of them (a time-out aborts from within the reply): deleting one there
// pulls it out from under Qt, so replies go when the event loop is back.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// What came back for one service request, before the envelope rules.
struct Exchange {
    bool answered = false; // a 2xx status came back as a response
    int status = 0;
    QString reason;
    QByteArray body;
    bool declaresJson = false;
    std::optional<Json> document; // the body parsed, when it was JSON within the limits
};

// Parsed once, within the limits; a long body on a worker thread.
QCoro::Task<std::optional<Json>> parseAnswer(QByteArray body)
{
    const auto parse = [](const QByteArray &text) {
        return json::parseBounded(std::string_view(text.constData(), std::size_t(text.size())));
    };
    if (body.size() <= HttpUtils::kParseInlineBytes)
        co_return parse(body);
    auto result = std::make_shared<std::optional<Json>>();
    std::unique_ptr<QThread> worker(QThread::create([result, body, parse] { *result = parse(body); }));
    worker->start();
    co_await state::threadFinished(worker.get());
    co_return std::move(*result);
}

bool declaresJson(const QNetworkReply &reply)
{
    const QByteArray type = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray mime = type.split(';').constFirst().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

QNetworkRequest toRequest(const HttpRequestOptions &o, const MyHttpoverrides &f, std::chrono::milliseconds timeout,
                          QNetworkRequest::RedirectPolicy redirects)
{
    QNetworkRequest req(o.url());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
    for (const auto &[name, value] : o.headers)
        req.setRawHeader(name, value);
    // A failover address is checked under the API host's name, and so gets the API host's trust.
    req.setSslConfiguration(f.sslConfigurationFor(o.peerVerifyName.isEmpty() ? o.url().host() : o.peerVerifyName));
    if (!o.peerVerifyName.isEmpty())
        req.setPeerVerifyName(o.peerVerifyName);
    req.setTransferTimeout(int(timeout.count()));
    return req;
}

// The logging interceptor, then the factory's own ones (host failover) for requests to the API.
QList<std::shared_ptr<HttpInterceptor>> serviceChain(const MyHttpoverrides &f)
{
    QList<std::shared_ptr<HttpInterceptor>> chain{std::make_shared<LogInterceptor>()};
    chain += f.interceptors();
    return chain;
}

// Sends one request through the interceptor chain; every failure on the way yields answered = false. An answer
// larger than `limit` bytes is no answer. Requests to the service follow no redirect: it would carry the base
// parameters, the session key among them, to whatever host it names.
QCoro::Task<Exchange> exchange(std::shared_ptr<MyHttpoverrides> f, HttpRequestOptions options,
                               QList<std::shared_ptr<HttpInterceptor>> chain, qint64 limit,
                               QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::ManualRedirectPolicy)
{
    for (const auto &i : chain)
        i->onRequest(options);

    const QNetworkRequest req = toRequest(options, *f, f->options().requestTimeout, redirects);
    bool tooLarge = false;
    ReplyPtr reply(
        sendOnce(f->network(), req, options.method, options.method == "POST" ? options.body() : QByteArray()));
    QNetworkReply *r = reply.get();
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, limit, &tooLarge] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            tooLarge = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [r, limit, &tooLarge](qint64 received, qint64) {
        if (received > limit) {
            tooLarge = true;
            r->abort();
        }
    });
    co_await r;

    Exchange ex;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    ex.status = status.isValid() ? status.toInt() : 0;
    ex.reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    ex.body = tooLarge || !r->isOpen() ? QByteArray() : r->readAll();
    ex.declaresJson = declaresJson(*r);
    ex.answered = !tooLarge && r->error() == QNetworkReply::NoError && ex.status >= 200 && ex.status <= 299;
    const QUrl url = r->url();
    const QString errorText = r->errorString();
    if (ex.answered && ex.declaresJson)
        ex.document = co_await parseAnswer(ex.body);

    if (ex.answered) {
        const HttpResponseInfo info{url, ex.status, ex.reason, ex.body, ex.document ? &*ex.document : nullptr};
        for (const auto &i : chain)
            i->onResponse(info);
    } else {
        const QString why = tooLarge ? QStringLiteral("answer larger than %1 bytes").arg(limit) : errorText;
        const HttpErrorInfo info{url, why, status.isValid() ? std::optional<int>(ex.status) : std::nullopt, ex.reason,
                                 ex.body};
        for (const auto &i : chain)
            i->onError(info);
    }
    co_return ex;
}

// The envelope of a 200 answer, or nothing when the body is not one.
std::optional<RespSimple> readEnvelope(const Exchange &ex)
{
    if (!ex.declaresJson || !ex.document)
        return std::nullopt;
    return RespSimple::fromDocument(*ex.document);
}

RespSimpleError noUsableAnswer()
{
    // No message: the screen shows its own translated "no internet" text, in the language of the moment.
    return RespSimpleError(QStringLiteral("fail"), 400, QString());
}

QCoro::Task<Json> doGet(std::shared_ptr<MyHttpoverrides> f, HttpRequestOptions options, qint64 maxBytes)
{
    if (!f) {
        logger().e(QStringLiteral("http client used before initHttpOverrides"));
        throw noUsableAnswer();
    }
    const Exchange ex =
        co_await exchange(f, std::move(options), serviceChain(*f), std::min(maxBytes, f->options().maxBodyBytes));
    if (!ex.answered)
        throw noUsableAnswer();
    if (ex.status != 200)
        throw RespSimpleError(QStringLiteral("fail"), ex.status, ex.reason);
    const auto env = readEnvelope(ex);
    if (!env)
        throw noUsableAnswer();
    if (!env->isSuccess())
        throw RespSimpleError(*env);
    co_return env->data.value_or(Json());
}

QCoro::Task<Json> doPost(std::shared_ptr<MyHttpoverrides> f, HttpRequestOptions options, qint64 maxBytes)
{
    if (!f) {
        logger().e(QStringLiteral("http client used before initHttpOverrides"));
        throw HttpTextError(kPostError);
    }
    const Exchange ex =
        co_await exchange(f, std::move(options), serviceChain(*f), std::min(maxBytes, f->options().maxBodyBytes));
    if (!ex.answered)
        throw HttpTextError(kPostError);
    if (ex.status != 200)
        throw HttpTextError(ex.reason.isEmpty() ? kPostError : ex.reason);
    const auto env = readEnvelope(ex);
    if (!env)
        throw HttpTextError(kPostError);
    if (!env->isSuccess())
        throw HttpTextError(env->message.value_or(kPostError));
    co_return env->data.value_or(Json());
}

QCoro::Task<bool> doDownload(std::shared_ptr<MyHttpoverrides> f, QString address, QString targetPath,
                             HttpUtils::DownloadRules rules)
{
    if (!f) {
        logger().e(QStringLiteral("http client used before initHttpOverrides"));
        throw HttpTextError(kDownloadError);
    }
    if (rules.httpsOnly && QUrl(address).scheme() != QLatin1String("https")) {
        logger().w(QStringLiteral("download refused: not an https address"));
        throw HttpTextError(kDownloadError);
    }
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        throw HttpTextError(kDownloadError);

    QNetworkRequest req{QUrl(address)};
    req.setSslConfiguration(f->sslConfigurationFor(req.url().host()));
    req.setTransferTimeout(int(f->options().downloadStallTimeout.count()));
    ReplyPtr reply(sendOnce(f->network(), req, "GET", QByteArray()));
    QNetworkReply *r = reply.get();
    qint64 received = 0;
    bool tooLarge = false;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const auto take = [&](const QByteArray &chunk) {
        received += chunk.size();
        if (rules.maxBytes >= 0 && received > rules.maxBytes) {
            // Ended from the event loop: the abort resumes this coroutine, which owns this very function.
            tooLarge = true;
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
        file.write(chunk);
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, &take, &tooLarge] {
        if (!tooLarge)
            take(r->readAll());
    });
    co_await r;
    if (r->isOpen() && !tooLarge)
        take(r->readAll());
    if (tooLarge || (!rules.crc32.isEmpty() && QString::number(qulonglong(crc), 16) != rules.crc32)) {
        // Never in place of the old file: it is neither what was announced nor within bounds.
        logger().w(tooLarge ? QStringLiteral("download refused: larger than %1 bytes").arg(rules.maxBytes)
                            : QStringLiteral("download refused: its CRC-32 is not the announced one"));
        file.cancelWriting();
        throw HttpTextError(kDownloadError);
    }

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (r->error() == QNetworkReply::NoError && status.toInt() == 200) {
        // Flushed first: QSaveFile's commit() would rename a file whose last buffered bytes never reached the disk.
        if (file.flush() && file.commit())
            co_return true;
        file.cancelWriting();
        throw HttpTextError(kDownloadError);
    }
    file.cancelWriting();
    if (status.isValid() && status.toInt() != 200 && !reason.isEmpty())
        throw HttpTextError(reason);
    throw HttpTextError(kDownloadError);
}

QCoro::Task<QByteArray> doFetch(std::shared_ptr<MyHttpoverrides> f, QString address, qint64 maxBytes)
{
    if (!f)
        throw HttpTextError(kPostError);
    // Pictures come over TLS like everything else: a plain address could be rewritten by anyone on the way.
    if (QUrl(address).scheme() != QLatin1String("https"))
        throw HttpTextError(kPostError);
    HttpRequestOptions o;
    o.method = "GET";
    o.path = address;
    const qint64 limit = std::min(maxBytes, f->options().maxBodyBytes);
    // Built before the co_await: g++ 12 mis-compiles braced initialisers inside it.
    QList<std::shared_ptr<HttpInterceptor>> chain;
    chain.append(std::make_shared<LogInterceptor>(false));
    // A picture may move; it carries no parameters, and a move to plain HTTP is still refused.
    const Exchange ex =
        co_await exchange(f, std::move(o), std::move(chain), limit, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!ex.answered || ex.status != 200)
        throw HttpTextError(ex.reason.isEmpty() ? kPostError : ex.reason);
    co_return ex.body;
}

} // namespace

HttpUtils::HttpUtils() : m_overrides(MyHttpoverrides::current())
{
}

HttpUtils::HttpUtils(std::shared_ptr<MyHttpoverrides> overrides) : m_overrides(std::move(overrides))
{
}

void HttpUtils::setParameter(const QString &name, const QString &value)
{
    HttpRequestOptions::setParam(baseParameters(), name, value);
    logger().d(QStringLiteral("set http param ") + name + u':' + (name == QLatin1String("_key") ? QString() : value));
}

HttpParams HttpUtils::parameters()
{
    return baseParameters();
}

void HttpUtils::clearParameters()
{
    baseParameters().clear();
}

std::function<QCoro::Task<QByteArray>(QUrl, qint64)> HttpUtils::imageFetcher()
{
    return [](QUrl url, qint64 maxBytes) { return HttpUtils().fetchBytes(url.toString(QUrl::FullyEncoded), maxBytes); };
}

void HttpUtils::initHttpOverrides()
{
    if (MyHttpoverrides::current())
        return;
    MyHttpoverrides::install(std::make_shared<MyHttpoverrides>(MyHttpoverrides::optionsFromSettings()));
}

namespace {

struct TlsPreparation {
    std::future<void> done;
};

} // namespace

void HttpUtils::prepareTls()
{
    // Held by the scope, which closes while Qt is still up: a start ended at once must not leave the worker in
    // Qt's TLS globals as they are torn down.
    std::future<void> &done = state::Scope::get<TlsPreparation>().done;
    if (done.valid())
        return;
    done = std::async(std::launch::async, [] {
        if (QSslSocket::supportsSsl())
            QSslConfiguration::defaultConfiguration();
    });
}

void HttpUtils::preconnect(int connections)
{
    if (const auto f = MyHttpoverrides::current())
        f->preconnect(connections);
}

HttpRequestOptions HttpUtils::_newHttp(const QByteArray &method, const QString &path) const
{
    HttpRequestOptions o;
    o.method = method;
    o.baseUrl = m_overrides ? m_overrides->baseAddress() : QString();
    o.path = path;
    o.queryParameters = baseParameters();
    o.setHeader("Content-Type", "application/x-www-form-urlencoded");
    return o;
}

QCoro::Task<Json> HttpUtils::get(QString path, HttpParams data, qint64 maxBytes) const
{
    HttpRequestOptions o = _newHttp("GET", path);
    for (const auto &[name, value] : data)
        HttpRequestOptions::setParam(o.queryParameters, name, value);
    return doGet(m_overrides, std::move(o), maxBytes);
}

QCoro::Task<Json> HttpUtils::post(QString path, HttpParams data, qint64 maxBytes) const
{
    HttpRequestOptions o = _newHttp("POST", path);
    o.formData = std::move(data);
    return doPost(m_overrides, std::move(o), maxBytes);
}

QCoro::Task<QByteArray> HttpUtils::fetchBytes(QString address, qint64 maxBytes) const
{
    return doFetch(m_overrides, std::move(address), maxBytes);
}

QCoro::Task<bool> HttpUtils::downloadFile(QString address, QString targetPath, DownloadRules rules) const
{
    return doDownload(m_overrides, std::move(address), std::move(targetPath), std::move(rules));
}

} // namespace larkvale::api

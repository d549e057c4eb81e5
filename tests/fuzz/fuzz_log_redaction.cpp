// What reaches the log from the service and from us: answer bodies, addresses and free text go through the HTTP
// log's redaction, every line through the logger's. No secret value survives either, and no e-mail address whole.
// Input: a secret the logger holds, a newline, then the body or line.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/http/log_interceptor.h"
#include "app/api/http/model/bounded_json.h"
#include "app/utils/log_utils.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace larkvale;
using api::Json;
using api::LogInterceptor;

namespace {

const QString kHidden = QStringLiteral("<hidden>");

bool isSecretName(const QString &name)
{
    for (const char *secret : {"_key", "passwd", "password", "UUID"}) {
        if (name.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Every member named as a secret, at any depth, is hidden (or was null).
void checkDocument(const Json &j)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (isSecretName(QString::fromStdString(it.key())))
                FUZZ_CHECK(it->is_null() || *it == kHidden.toStdString());
            else
                checkDocument(*it);
        }
    } else if (j.is_array()) {
        for (const auto &e : j)
            checkDocument(e);
    }
}

// Every "name=" of a secret in free text is followed by the hidden mark.
void checkPairs(const QString &text)
{
    static const QRegularExpression names(QStringLiteral("(_key|passwd|password|UUID)="),
                                          QRegularExpression::CaseInsensitiveOption);
    for (auto it = names.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        FUZZ_CHECK(text.mid(m.capturedEnd(), kHidden.size()) == kHidden);
    }
}

void redactBody(const QByteArray &body)
{
    const QString shown = LogInterceptor::redactBody(body);
    if (const auto document = api::json::parseBounded(std::string_view(body.constData(), std::size_t(body.size())))) {
        checkDocument(Json::parse(shown.toStdString()));
        return;
    }
    checkPairs(shown);
}

void redactUrl(const QString &text)
{
    const QUrl url(text);
    const QString shown = LogInterceptor::redactUrl(url);
    const QUrl again(shown);
    for (const auto &[name, value] : QUrlQuery(again).queryItems(QUrl::FullyDecoded)) {
        if (isSecretName(name))
            FUZZ_CHECK(value == kHidden);
    }
}

// A secret made up of the mark's own characters could reappear when the mark replaces it; no secret of ours is.
bool markCouldSpellIt(const QString &secret)
{
    return secret.contains(u'<') || secret.contains(u'>') || secret.contains(u'*') ||
           kHidden.contains(secret, Qt::CaseSensitive);
}

void loggerLine(const QString &secret, const QString &line)
{
    Logger logger(true);
    logger.setDebugEnabled(true);
    logger.addSecret(secret);
    QString written;
    logger.setOutput([&](const QString &l) { written = l; });
    logger.d(line);
    FUZZ_CHECK(written.startsWith(Logger::prefix(LogLevel::Debug)));
    if (secret.size() >= 6 && !markCouldSpellIt(secret)) {
        FUZZ_CHECK(!written.contains(secret));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        if (!markCouldSpellIt(encoded))
            FUZZ_CHECK(!written.contains(encoded));
    }

    // An address put into the line at a place the input chooses shows only its first letter before the '@'.
    QString local;
    for (const QChar c : secret) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            local += c;
    }
    if (local.size() >= 2) {
        const QString address = local + QStringLiteral("@example.com");
        const qsizetype at = line.isEmpty() ? 0 : qsizetype(line.at(0).unicode()) % (line.size() + 1);
        Logger plain(true);
        plain.setOutput([&](const QString &l) { written = l; });
        plain.i(line.left(at) + u' ' + address + u' ' + line.mid(at));
        FUZZ_CHECK(!written.contains(address));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = larkvale::fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QString secret = newline < 0 ? QString() : QString::fromUtf8(input.left(newline));
    const QByteArray rest = newline < 0 ? input : input.mid(newline + 1);
    const QString text = QString::fromUtf8(rest);

    redactBody(rest);
    checkPairs(LogInterceptor::redactText(text));
    redactUrl(text);
    loggerLine(secret, text);
    return 0;
}

#pragma once
// Starts the local service in-process on an ephemeral port and points the HTTP client at it over HTTPS.

#include "app/api/http/http_utils.h"
#include "app/api/http/my_httpoverrides.h"
#include "platform/ui/translator.h"
#include "tools/local-service/local_service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace larkvale::test {

inline const QString kNoInternetEn = QStringLiteral("Maybe No Internet,Please retry");
inline const QString kNoInternetZh = QStringLiteral("也许是没有联网,请重试");

class LocalServiceFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_service = new localservice::LocalService();
        s_service->start(0);
        s_caFile = s_dir->filePath(QStringLiteral("local-ca.pem"));
        ASSERT_TRUE(s_service->writeCaPem(s_caFile.toStdString()));
    }

    static void TearDownTestSuite()
    {
        // Connections the clients keep open hold the service's workers for their keep-alive time: let the
        // clients' closing (deferred deletions) happen first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        delete s_service;
        s_service = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        s_service->clearScripts();
        s_service->clearRequests();
        ui::Translator::instance().setTables({{QStringLiteral("en_US"), {{kNoInternetEn, kNoInternetEn}}},
                                              {QStringLiteral("zh_CN"), {{kNoInternetEn, kNoInternetZh}}}});
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        api::HttpUtils::clearParameters();
        for (const auto &[name, value] : baseParameters())
            api::HttpUtils::setParameter(name, value);
        api::MyHttpoverrides::install(makeOverrides());
    }

    void TearDown() override
    {
        // Close kept-alive connections now: one still open when the service stops holds its worker for the
        // keep-alive time.
        if (const auto overrides = api::MyHttpoverrides::current())
            overrides->network().clearConnectionCache();
        api::MyHttpoverrides::install(nullptr);
    }

    static api::HttpParams baseParameters()
    {
        return {{QStringLiteral("_key"), QString()},
                {QStringLiteral("UUID"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                {QStringLiteral("platform"), QStringLiteral("3")},
                {QStringLiteral("lang"), QStringLiteral("en")},
                {QStringLiteral("channelPackageId"), QStringLiteral("Windows")},
                {QStringLiteral("version"), QStringLiteral("1.0.8")},
                {QStringLiteral("code"), QStringLiteral("9")},
                {QStringLiteral("timezone"), QStringLiteral("Asia/Shanghai")}};
    }

    // A factory aimed at the local service; trustCa false leaves its CA out of the trusted roots.
    static api::MyHttpoverrides::Options options(bool trustCa = true, int port = -1)
    {
        api::MyHttpoverrides::Options o;
        o.apiHost = QStringLiteral("127.0.0.1");
        o.apiPort = port < 0 ? s_service->port() : port;
        o.extraCaFile = trustCa ? s_caFile : QString();
        return o;
    }
    static std::shared_ptr<api::MyHttpoverrides> makeOverrides(api::MyHttpoverrides::Options o = options())
    {
        return std::make_shared<api::MyHttpoverrides>(std::move(o));
    }

    static QString fileUrl(const QString &name)
    {
        return QStringLiteral("https://127.0.0.1:%1/files/%2").arg(s_service->port()).arg(name);
    }

    // Requests of the operation (and "class" parameter, when given) the service has seen.
    static int requestCount(const std::string &op, const std::string &cls = {})
    {
        int n = 0;
        for (const auto &r : s_service->requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            const std::string *c = localservice::findParam(r.query, "class");
            if (name && *name == op && (cls.empty() || (c && *c == cls)))
                ++n;
        }
        return n;
    }

    static localservice::ScriptedAnswer answer(int status, localservice::Json body)
    {
        localservice::ScriptedAnswer a;
        a.status = status;
        a.body = std::move(body);
        return a;
    }

    static inline localservice::LocalService *s_service = nullptr;
    static inline QTemporaryDir *s_dir = nullptr;
    static inline QString s_caFile;
};

// A loopback port nothing listens on (bound once, then released).
inline int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace larkvale::test

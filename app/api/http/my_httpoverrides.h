#pragma once
// The process-wide factory of HTTP clients: one network manager, certificate trust, API address and time-outs.

#include "app/api/http/http_interceptor.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <memory>

namespace larkvale::api {

class MyHttpoverrides {
public:
    struct Options {
        QString apiScheme = QStringLiteral("https");
        QString apiHost;
        int apiPort = 443;
        // PEM file of one more trusted CA (a local service); the system's roots stay trusted.
        QString extraCaFile;
        // Bounds the wait for connecting and for each read of a service request.
        std::chrono::milliseconds requestTimeout{5000};
        // A download that receives nothing for this long fails rather than hanging the caller.
        std::chrono::milliseconds downloadStallTimeout{30000};
        // An answer of a service request larger than this is not usable.
        qint64 maxBodyBytes = 16 * 1024 * 1024;
    };

    // Options from the deployment settings (api_scheme, api_host, api_port, extra_ca_file).
    static Options optionsFromSettings();

    // Uses nam when given (it must outlive this object), otherwise owns one of its own.
    explicit MyHttpoverrides(Options options, QNetworkAccessManager *nam = nullptr);
    ~MyHttpoverrides();
    MyHttpoverrides(const MyHttpoverrides &) = delete;
    MyHttpoverrides &operator=(const MyHttpoverrides &) = delete;

    const Options &options() const { return m_options; }
    QNetworkAccessManager &network() const { return *m_nam; }
    // Verifies the chain and the host name always; trusts the system's roots plus the extra CA.
    // The extra CA vouches for the API host only; every other host is checked against the system's CAs alone.
    const QSslConfiguration &sslConfigurationFor(const QString &host) const
    {
        return host.compare(m_options.apiHost, Qt::CaseInsensitive) == 0 ? m_ssl : m_systemSsl;
    }
    // False when an extra CA file was named but could not be read.
    bool extraCaLoaded() const { return m_extraCaLoaded; }

    // Opens connections to the API host ahead of the first requests, so that they do not wait for the TCP and TLS
    // handshakes; a failure shows only when a request is made.
    void preconnect(int connections) const;

    // "https://" + the API host (and the port when it is not the scheme's default).
    QString baseAddress() const { return baseAddressFor(m_options.apiHost); }
    QString baseAddressFor(const QString &host) const;

    // Interceptors every service client runs after its logging one, in the order added.
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);
    QList<std::shared_ptr<HttpInterceptor>> interceptors() const { return m_interceptors; }

    // The installed factory, or null before installation.
    static std::shared_ptr<MyHttpoverrides> current();
    // Replaces the installed factory (null uninstalls); it is released with the current scope.
    static void install(std::shared_ptr<MyHttpoverrides> overrides);

private:
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_ownedNam;
    QNetworkAccessManager *m_nam;
    QSslConfiguration m_ssl;
    QSslConfiguration m_systemSsl;
    bool m_extraCaLoaded = true;
    QList<std::shared_ptr<HttpInterceptor>> m_interceptors;
};

} // namespace larkvale::api

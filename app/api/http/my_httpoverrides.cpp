/*
 * Builds the shared HTTP setup from the deployment settings and keeps the installed instance in
 * the current scope. Construction settles the network manager and two TLS configurations, one with
 * the extra CA and one without, and sslConfigurationFor() later picks between them by host.
 * Preconnecting and address building work from the same stored options.
 */
#include "app/api/http/my_httpoverrides.h"

#include "app/utils/app_settings.h"
#include "app/utils/log_utils.h"
#include "platform/state/scope.h"

#include <QCoreApplication>
#include <QSslCertificate>

namespace larkvale::api {

namespace {

// The factory of the current scope; it goes with the scope, while the application object still exists.
struct Installed {
    std::shared_ptr<MyHttpoverrides> factory;
};

// Hands out a reference to the scope's own slot, so install() can assign through it while
// current() returns a shared copy.
std::shared_ptr<MyHttpoverrides> &installed()
{
    return state::Scope::get<Installed>().factory;
}

} // namespace

MyHttpoverrides::Options MyHttpoverrides::optionsFromSettings()
{
    const auto &s = appSettings();
    Options o;
    const QString scheme = s.value(QString::fromLatin1(setting_keys::apiScheme)).trimmed().toLower();
    // Plain HTTP would carry the session key in the clear; only TLS is spoken to the service.
    if (!scheme.isEmpty() && scheme != QLatin1String("https"))
        logger().e(QStringLiteral("api_scheme \"%1\" is not supported, using https").arg(scheme));
    o.apiScheme = QStringLiteral("https");
    o.apiHost = s.value(QString::fromLatin1(setting_keys::apiHost));
    // The port is taken over as configured; preconnect() and baseAddressFor() make their own range
    // tests.
    o.apiPort = s.intValue(QString::fromLatin1(setting_keys::apiPort), 443);
    o.extraCaFile = s.value(QString::fromLatin1(setting_keys::extraCaFile));
    return o;
}

MyHttpoverrides::MyHttpoverrides(Options options, QNetworkAccessManager *nam) : m_options(std::move(options))
{
    // The other methods use m_nam whether the manager is borrowed or owned; m_ownedNam stays null
    // for a borrowed one, which is therefore not deleted here.
    if (!nam) {
        m_ownedNam = std::make_unique<QNetworkAccessManager>();
        nam = m_ownedNam.get();
    }
    m_nam = nam;

    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Copied before the extra CA is added, so that hosts other than the API host keep the default
    // trust list. Taken after addCaCertificates, the copy would let the extra CA vouch for every
    // host.
    m_systemSsl = m_ssl;
    if (!m_options.extraCaFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(m_options.extraCaFile, QSsl::Pem);
        // An empty list stands for a missing file as well as one without a certificate.
        // Construction still succeeds, with the default CAs alone.
        if (certs.isEmpty()) {
            m_extraCaLoaded = false;
            logger().e(QStringLiteral("extra CA file unreadable: %1").arg(m_options.extraCaFile));
        } else {
            m_ssl.addCaCertificates(certs);
        }
    }
}

MyHttpoverrides::~MyHttpoverrides() = default;

QString MyHttpoverrides::baseAddressFor(const QString &host) const
{
    // An IPv6 literal gets brackets, so that its colons are not read as the port separator; one
    // that already starts with a bracket is left as it is.
    const QString h = host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
    QString base = m_options.apiScheme + QStringLiteral("://") + h;
    if (m_options.apiPort > 0 && m_options.apiPort != 443)
        base += u':' + QString::number(m_options.apiPort);
    return base;
}

void MyHttpoverrides::preconnect(int connections) const
{
    // Ports above 65535 must stop here, because the cast to quint16 below would wrap: 65979 would
    // become 443.
    if (m_options.apiHost.isEmpty() || m_options.apiPort <= 0 || m_options.apiPort > 65535)
        return;
    QSslConfiguration ssl = sslConfigurationFor(m_options.apiHost);
    // Requests may speak HTTP/2, and Qt hands a request only a connection opened for the same protocols.
    ssl.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    for (int i = 0; i < connections; ++i)
        m_nam->connectToHostEncrypted(m_options.apiHost, quint16(m_options.apiPort), ssl);
}

void MyHttpoverrides::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    if (interceptor)
        m_interceptors.append(std::move(interceptor));
}

std::shared_ptr<MyHttpoverrides> MyHttpoverrides::current()
{
    return installed();
}

void MyHttpoverrides::install(std::shared_ptr<MyHttpoverrides> overrides)
{
    installed() = std::move(overrides);
}

} // namespace larkvale::api

/*
 * Keeps the list of hosts that can serve the API and stores it encrypted on disk. At start the
 * stored list is loaded, the request interceptor is installed, the hosts are probed in list order,
 * and the first that answers is moved to the front and saved. A later refresh rebuilds the list
 * from the node service. The configuration object is shared with the interceptor, so a change made
 * here is what later requests read. The refresh does nothing until the start sequence has begun.
 */
#include "app/ui/controller/host_service.h"

#include "app/api/http/http_utils.h"
#include "app/api/http/my_httpoverrides.h"
#include "app/api/http/node_helper.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/smart_host_exception.h"
#include "app/ui/controller/smart_host_interceptor.h"
#include "app/utils/app_settings.h"
#include "app/utils/file_utils.h"
#include "app/utils/log_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace larkvale {

namespace {

QString settingsApiHost()
{
    if (const auto f = api::MyHttpoverrides::current())
        return f->options().apiHost;
    return appSettings().value(QString::fromLatin1(setting_keys::apiHost));
}

quint16 settingsApiPort()
{
    if (const auto f = api::MyHttpoverrides::current())
        return quint16(f->options().apiPort);
    return quint16(appSettings().intValue(QString::fromLatin1(setting_keys::apiPort), 443));
}

// The one configuration of the process: the one the installed interceptor reads, or a new one.
std::shared_ptr<api::HostConfig> processHostConfig()
{
    // Sharing the installed interceptor's object lets a second service steer the same requests; a
    // separate object would be changed here without the interceptor seeing it.
    if (const auto f = api::MyHttpoverrides::current()) {
        if (const auto installed = SmartHostInterceptor::installedIn(*f))
            return installed->config();
    }
    return std::make_shared<api::HostConfig>();
}

} // namespace

SmartHostService::SmartHostService() : SmartHostService(Options{}) {}

// Later initializers read m_options, so it has to stay the first member. An empty apiHost or a
// zero port falls back to the HTTP client's value. The assignment in the body writes through the
// shared pointer, so an interceptor already in place sees the reset too.
SmartHostService::SmartHostService(Options options)
    : m_options(std::move(options)),
      m_apiHost(m_options.apiHost.isEmpty() ? settingsApiHost() : m_options.apiHost),
      m_port(m_options.port ? m_options.port : settingsApiPort()), m_config(processHostConfig()),
      m_probe(m_options.probe)
{
    *m_config = api::HostConfig{m_apiHost, {}};
    if (!m_probe) {
        // Only its connection probe is used, which needs no channel.
        m_ownProbe = std::make_unique<VpnApi>(nullptr);
        m_probe = m_ownProbe.get();
    }
}

// Defined here because the header only forward-declares VpnApi, and destroying m_ownProbe needs
// the complete type.
SmartHostService::~SmartHostService() = default;

QString SmartHostService::filePath() const
{
    if (m_options.dataDir.isEmpty())
        throw std::logic_error("SmartHostService needs the application-support directory");
    return QDir::toNativeSeparators(QDir(m_options.dataDir).filePath(fileName));
}

QCoro::Task<void> SmartHostService::initHostConfig()
{
    // Set before the first suspension, so makeHostConfig can run even when the probing below
    // fails. In that case checkIpList throws, and neither the reordering nor the save takes place.
    initialized = true;
    co_await _loadHostConfig();
    // A stored API host never survives a load: the deployment's name is the one requests must carry.
    m_config->apiHost = m_apiHost;
    installInterceptor();
    const QString reachable = co_await checkIpList();
    m_config->moveIpToFirst(reachable);
    co_await saveHostConfig();
}

void SmartHostService::installInterceptor()
{
    api::HttpUtils::initHttpOverrides();
    const auto factory = api::MyHttpoverrides::current();
    if (!factory)
        return;
    const auto installed = SmartHostInterceptor::installedIn(*factory);
    // The same configuration object means this failover is already in the chain; adding it again
    // would pass each request through it twice.
    if (installed && installed->config() == m_config)
        return;
    factory->addInterceptor(std::make_shared<SmartHostInterceptor>(m_config));
}

QCoro::Task<QString> SmartHostService::checkIpList()
{
    // A snapshot: the list must not change under the walk, and a refresh meanwhile affects only the next one.
    const QStringList candidates = m_config->ipList;
    VpnApi *probe = m_probe;
    const quint16 port = m_port;
    QPointer<SmartHostService> self(this);
    for (const QString &host : candidates) {
        // The service may be destroyed while a probe is pending, so self is tested before the walk
        // goes on or returns a host.
        const bool answered = co_await probe->checkIsInternet(QStringLiteral("0.0.0.0"), host, port);
        if (!self)
            throw SmartHostException(QStringLiteral("host service closed"));
        if (answered)
            co_return host;
    }
    throw SmartHostException(QStringLiteral("No valid host ip"));
}

void SmartHostService::addDomainIps()
{
    // Removing before prepending avoids a duplicate: with API host "api", the list [a, api, b]
    // becomes [api, a, b].
    m_config->ipList.removeOne(m_apiHost);
    m_config->ipList.prepend(m_apiHost);
}

QCoro::Task<void> SmartHostService::saveHostConfig()
{
    const QString path = filePath();
    const QString text = QString::fromStdString(m_config->toJson().dump());
    // Every start saves what it loaded; rewriting it would only wait for the disk.
    if (text == m_storedText && QFileInfo::exists(path))
        co_return;
    QPointer<SmartHostService> self(this);
    co_await FileUtils().writeEncryptStringAsFile(path, text);
    // Set after the write has succeeded; if it throws, the old text stays and the next save tries
    // again.
    if (self)
        m_storedText = text;
}

QCoro::Task<void> SmartHostService::_loadHostConfig()
{
    const QString path = filePath();
    QPointer<SmartHostService> self(this);
    const QString text = co_await FileUtils().readEncryptFileAsString(path);
    if (!self)
        co_return;
    try {
        const std::string utf8 = text.toStdString();
        *m_config = api::HostConfig::fromJson(api::Json::parse(utf8));
        m_storedText = text;
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("load host config failed: ") + QString::fromUtf8(e.what()));
    }
    addDomainIps();
}

QCoro::Task<void> SmartHostService::makeHostConfig()
{
    if (!initialized)
        co_return;
    QPointer<SmartHostService> self(this);
    try {
        // Read before the request and the list replacement, which would otherwise lose which host
        // was in use.
        const QString inUse = m_config->currentIp();
        const QList<api::NodeLink> nodes = co_await api::NodeHelper().queryNodeListV2();
        if (!self)
            co_return;
        QStringList hosts;
        for (const api::NodeLink &node : nodes) {
            // Only nodes that serve TLS can stand in for the API host.
            if (node.proto_type.value_or(1) <= 1)
                continue;
            if (!node.hostname || node.hostname->isEmpty())
                throw std::runtime_error("node " + std::to_string(node.node_id.value_or(-1)) + " has no hostname");
            hosts << *node.hostname;
        }
        // Replaced once the loop has accepted each node. One TLS node without a hostname throws
        // first, and the previous list stays in force.
        m_config->ipList = hosts;
        addDomainIps();
        if (!inUse.isEmpty())
            m_config->moveIpToFirst(inUse);
        co_await saveHostConfig();
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("make host config failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace larkvale

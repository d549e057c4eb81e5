/*
 * Fetches node data from the service with one GET per operation and reads the JSON answers into
 * model types, letting exceptions travel out through the returned tasks. Tunnel parameters take a
 * longer path: the answer holds an encrypted text, which requestVpnConfig() decrypts, parses
 * within limits and converts, registering secrets with the logger on the way.
 */
#include "app/api/http/node_helper.h"

#include "app/api/http/http_utils.h"
#include "app/api/http/model/bounded_json.h"
#include "app/utils/log_utils.h"

#include <stdexcept>

namespace larkvale::api {

QCoro::Task<QList<NodeLink>> NodeHelper::queryNodeListV2() const
{
    const Json data = co_await HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2&proto_type=2"), {},
                                               HttpUtils::kNodeListAnswerBytes);
    co_return json::readValue<QList<NodeLink>>(data, "data");
}

QCoro::Task<NodeLink> NodeHelper::getDefaultNode() const
{
    const Json data = co_await HttpUtils().get(QStringLiteral("/v1/?op=nodelistv2&class=index&proto_type=2"), {},
                                               HttpUtils::kNodeListAnswerBytes);
    // Both checks come before at(0), so that an answer of the wrong type and an empty
    // recommendation end in different, readable errors.
    if (!data.is_array())
        throw JsonReadError("data", "array");
    if (data.empty())
        throw std::out_of_range("the service recommended no node");
    co_return json::readValue<NodeLink>(data.at(0), "data[0]");
}

QCoro::Task<FreeNodeTime> NodeHelper::getFreeNodeTime() const
{
    const Json data = co_await HttpUtils().get(QStringLiteral("/v1/?op=freevip"));
    co_return json::readValue<FreeNodeTime>(data, "data");
}

QCoro::Task<VpnConfig> NodeHelper::requestVpnConfig(NodeLink node) const
{
    // Asking for the parameters of no node cannot succeed; say so instead of sending an empty id.
    if (!node.node_id)
        throw std::invalid_argument("no node chosen");
    // The displayed latency is a third of the measured time (see SpeedTest::displayedLatency), so
    // tripling brings it back to about the measured scale: 100 ms is shown as 33 and sent as 99.
    const HttpParams params{{QStringLiteral("node_id"), QString::number(*node.node_id)},
                            {QStringLiteral("node_speed"), QString::number(node.latency * 3)}};
    const Json data = co_await HttpUtils().get(QStringLiteral("/v1/?op=acceleratev2"), params);
    const QString text = json::readValue<QString>(data, "data");
    // Registered before decryption, so the logger already knows the text if a later step fails and
    // is logged.
    logger().addSecret(text);
    const QString plain = decryptAes256Cbc(text);
    const std::string plainText = plain.toStdString();
    const auto parameters = json::parseBounded(plainText);
    if (!parameters)
        throw std::runtime_error("the tunnel parameters are not JSON within the limits");
    const VpnConfig config = VpnConfig::fromJson(*parameters);
    // The password is known only after parsing, hence this second registration.
    logger().addSecret(config.password.value_or(QString()));
    co_return config;
}

} // namespace larkvale::api

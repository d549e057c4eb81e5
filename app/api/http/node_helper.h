#pragma once
// Client of the node operations: node list, default node, free allowance and decrypted tunnel parameters.

#include "app/api/http/model/free_node_time.h"
#include "app/api/http/model/node_link.h"
#include "app/api/http/model/vpn_config.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale::api {

// Stateless: make one per call. Failures reach the caller unchanged (RespSimpleError, JsonReadError, ...).
class NodeHelper {
public:
    QCoro::Task<QList<NodeLink>> queryNodeListV2() const;
    // Element 0 of the recommended list; an empty list fails.
    QCoro::Task<NodeLink> getDefaultNode() const;
    QCoro::Task<FreeNodeTime> getFreeNodeTime() const;
    // Asks with the node's id and three times its displayed latency.
    QCoro::Task<VpnConfig> requestVpnConfig(NodeLink node) const;

    // Base64 of the Base64 text of an AES-256-CBC ciphertext → the UTF-8 plaintext (malformed sequences replaced).
    // Throws on bad Base64, a key or IV of the wrong length, or a padding error.
    static QString decryptAes256Cbc(const QString &text);
    // The same with the given key and IV texts (their character codes are the bytes).
    static QString decryptAes256Cbc(const QString &text, const QByteArray &key, const QByteArray &iv);
};

} // namespace larkvale::api

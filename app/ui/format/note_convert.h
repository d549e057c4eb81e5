#pragma once
// Texts and colours of a node's latency and type, as the node list and the link page show them.

#include <QColor>
#include <QString>

#include <optional>

namespace larkvale {

namespace api {
struct NodeLink;
}

class NoteConvert {
public:
    // Latency in displayed milliseconds: 0 "-", below 0 the translated "TimeOut", else "<n> ms"; a node measured
    // at 0 reads "<1 ms" in the colour of a fast node.
    static QString speedToString(const api::NodeLink &node);
    static QColor speedColor(const api::NodeLink &node);
    // 2 "VIP", 1 "Member", anything else (absent too) "Free", each translated.
    static QString nodeTypeToString(const api::NodeLink &node);

    static QString speedToString(int latency);
    static QColor speedColor(int latency);
    static QString nodeTypeToString(std::optional<int> nodeType);
};

} // namespace larkvale

/*
 * Turns latency and node type into display texts and colours. The overloads for a node first pick
 * out a measured zero and pass other values on to those for a plain number, where 0 stands for not
 * measured. Callers holding a node should pass the node, or that difference is lost.
 */
#include "app/ui/format/note_convert.h"

#include "app/api/http/model/node_link.h"
#include "platform/ui/translator.h"

namespace larkvale {

namespace {

// Shared, so that a measured zero and 1 to 100 ms have the same colour.
const QColor kFast = QColor::fromRgba(0xFF2E7D32);

// Its displayed third rounds down to 0, like the value of a node not measured yet.
bool answeredWithinTwoMilliseconds(const api::NodeLink &node)
{
    return node.latency == 0 && node.latencyMeasured;
}

} // namespace

QString NoteConvert::speedToString(int latency)
{
    if (latency == 0)
        return QStringLiteral("-");
    if (latency < 0)
        return ui::tr(QStringLiteral("TimeOut"));
    return QString::number(latency) + QStringLiteral(" ms");
}

// The upper limits are inclusive: 100 is still fast, 101 and 200 get the middle colour, 201 the
// slowest.
QColor NoteConvert::speedColor(int latency)
{
    if (latency < 0)
        return QColor::fromRgba(0xFFC62828);
    if (latency == 0)
        return QColor::fromRgba(0xFF7A7A7A);
    if (latency <= 100)
        return kFast;
    if (latency <= 200)
        return QColor::fromRgba(0xFFFB8C00);
    return QColor::fromRgba(0xFFE65100);
}

QString NoteConvert::nodeTypeToString(std::optional<int> nodeType)
{
    // An absent type equals no number, so it passes both tests and ends as "Free".
    if (nodeType == 2)
        return ui::tr(QStringLiteral("VIP"));
    if (nodeType == 1)
        return ui::tr(QStringLiteral("Member"));
    return ui::tr(QStringLiteral("Free"));
}

QString NoteConvert::speedToString(const api::NodeLink &node)
{
    // Shown as the fastest there is, not as unmeasured.
    if (answeredWithinTwoMilliseconds(node))
        return QStringLiteral("<1 ms");
    return speedToString(node.latency);
}

QColor NoteConvert::speedColor(const api::NodeLink &node)
{
    return answeredWithinTwoMilliseconds(node) ? kFast : speedColor(node.latency);
}

QString NoteConvert::nodeTypeToString(const api::NodeLink &node)
{
    return nodeTypeToString(node.node_type);
}

} // namespace larkvale

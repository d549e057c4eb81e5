#pragma once
// Byte counts written for people, as the traffic panel shows them.

#include <QString>
#include <QtGlobal>

namespace larkvale {

class ConvertUtils {
public:
    // One digit after the point and a binary unit: 1536 → "1.5 KB"; anything below 1 → "0 B".
    QString formatBytes(qint64 count) const;
};

} // namespace larkvale

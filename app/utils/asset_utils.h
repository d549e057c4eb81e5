#pragma once
// Finds the shipped pictures: data/assets beside the executable, or an override for tests and the demo.

#include <QString>

namespace larkvale {

class AssetUtils {
public:
    // Absolute path of e.g. "images/empty.png"; "" when not found.
    static QString path(const QString &relative);
};

} // namespace larkvale

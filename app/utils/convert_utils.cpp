#include "app/utils/convert_utils.h"

#include <array>
#include <cmath>

namespace larkvale {

QString ConvertUtils::formatBytes(qint64 count) const
{
    static constexpr std::array<const char *, 9> units{"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    if (count < 1)
        return QStringLiteral("0 B");
    const double n = static_cast<double>(count);
    // The unit index comes from the logarithm, so 1048575 stays "1024.0 KB" and the unit steps up at 1048576.
    auto d = static_cast<std::size_t>(std::floor(std::log(n) / std::log(1024.0)));
    if (d >= units.size())
        d = units.size() - 1;
    const double value = n / std::pow(1024.0, static_cast<double>(d));
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[d]);
}

} // namespace larkvale

#pragma once
// Built-in deployment values, overridable by larkvale.ini beside the executable and then by LARKVALE_* variables.

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

namespace larkvale::os {

class DeploymentSettings {
public:
    // defaults: key → built-in value. Keys are lower_snake_case; the variable for "api_host" is LARKVALE_API_HOST.
    DeploymentSettings(std::initializer_list<std::pair<QString, QString>> defaults, const QString &iniDir = {});

    QString value(const QString &key) const;
    int intValue(const QString &key, int fallback = 0) const;
    bool contains(const QString &key) const { return m_values.contains(key); }

    static QString envName(const QString &key);

private:
    QHash<QString, QString> m_values;
};

} // namespace larkvale::os

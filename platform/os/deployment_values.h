#pragma once
// Built-in deployment values overridden by larkvale.ini and then LARKVALE_* variables, read without Qt, so the
// tunnel core builds where Qt is absent. Same precedence and names as DeploymentSettings.

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace larkvale::os {

class DeploymentValues {
public:
    // defaults: key → built-in value. iniDir empty: the executable's directory. Only keys with a built-in value
    // are looked up in the environment.
    DeploymentValues(std::initializer_list<std::pair<std::string, std::string>> defaults,
                     const std::string &iniDir = {});

    // Empty when the key is unknown.
    std::string value(const std::string &key) const;

    // The INI subset we read: "key = value" lines, [General] or no section for plain keys, "section/key" for the
    // others, ';' and '#' comment lines, blanks around keys and values dropped, one pair of double quotes removed.
    static std::map<std::string, std::string> parseIni(const std::string &text);
    // "api_host" → "LARKVALE_API_HOST".
    static std::string envName(const std::string &key);

private:
    std::map<std::string, std::string> m_values;
};

} // namespace larkvale::os

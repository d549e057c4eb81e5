/*
 * Fills a map once, in the constructor, from built-in values, then the INI file, then the
 * environment, each layer overwriting the last. A missing or unreadable file just leaves the
 * built-in values standing. The INI parser takes text rather than a path and touches no object
 * state, so it can be used on its own.
 */
#include "platform/os/deployment_values.h"

#include "platform/os/executable_path.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace larkvale::os {

namespace {

std::string trimmed(const std::string &text)
{
    // The carriage return is included because the file is read in binary mode, where CRLF line
    // ends arrive intact.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

DeploymentValues::DeploymentValues(std::initializer_list<std::pair<std::string, std::string>> defaults,
                                   const std::string &iniDir)
{
    for (const auto &[key, value] : defaults)
        m_values[key] = value;

    const std::string dir = iniDir.empty() ? ExecutablePath::directory() : iniDir;
    if (!dir.empty()) {
        std::ifstream file(ExecutablePath::filePath(dir, "larkvale.ini"), std::ios::binary);
        if (file) {
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            // A key without a built-in value is added here, and the environment loop below then
            // looks it up as well.
            for (const auto &[key, value] : parseIni(text))
                m_values[key] = value;
        }
    }
    // The environment wins, so tests and the demo can point the client elsewhere without touching files.
    for (auto &[key, value] : m_values) {
        if (const char *env = std::getenv(envName(key).c_str()))
            value = env;
    }
}

std::string DeploymentValues::value(const std::string &key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

std::map<std::string, std::string> DeploymentValues::parseIni(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop ends.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trimmed(line.substr(1, line.size() - 2));
            // Keys under [General] are stored without a prefix, just like keys before the first
            // section.
            if (section == "General")
                section.clear();
            continue;
        }
        // Only the first equals sign separates, so a value may contain more: a=b=c gives key a and
        // value b=c.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        std::string value = trimmed(line.substr(eq + 1));
        // The quotes go after trimming, so blanks inside them survive. The size check keeps a lone
        // quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!key.empty())
            values[section.empty() ? key : section + "/" + key] = value;
    }
    return values;
}

std::string DeploymentValues::envName(const std::string &key)
{
    std::string name = "LARKVALE_";
    for (const char c : key)
        name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return name;
}

} // namespace larkvale::os

#include "host/tunnel/host_settings.h"

#include "platform/os/deployment_settings.h"

namespace larkvale::host {

namespace {

std::optional<config_cipher::Bytes> bytesOf(const char *key)
{
    const os::DeploymentSettings settings({
        {QString::fromLatin1(config_cipher::kKeySetting),
         QString::fromStdString(config_cipher::formatWords(config_cipher::kKeyWords))},
        {QString::fromLatin1(config_cipher::kIvSetting),
         QString::fromStdString(config_cipher::formatWords(config_cipher::kIvWords))},
    });
    const auto words = config_cipher::parseWords(settings.value(QString::fromLatin1(key)).toStdString());
    if (!words)
        return std::nullopt;
    return config_cipher::wordsToBytes(*words);
}

} // namespace

std::optional<config_cipher::Bytes> HostSettings::configKey()
{
    return bytesOf(config_cipher::kKeySetting);
}

std::optional<config_cipher::Bytes> HostSettings::configIv()
{
    return bytesOf(config_cipher::kIvSetting);
}

} // namespace larkvale::host

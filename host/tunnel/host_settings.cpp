#include "host/tunnel/host_settings.h"

#include "platform/os/deployment_values.h"

namespace larkvale::host {

namespace {

std::optional<config_cipher::Bytes> bytesOf(const char *key)
{
    // Read without Qt: the tunnel core is built for systems where Qt is not there yet.
    const os::DeploymentValues settings({
        {config_cipher::kKeySetting, config_cipher::formatWords(config_cipher::kKeyWords)},
        {config_cipher::kIvSetting, config_cipher::formatWords(config_cipher::kIvWords)},
    });
    const auto words = config_cipher::parseWords(settings.value(key));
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

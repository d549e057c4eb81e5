/*
 * Both kinds of setting take the same path: a reader is built from the built-in defaults on each
 * call, and the text it returns is parsed here, with no result kept between calls.
 */
#include "host/tunnel/host_settings.h"

#include "platform/os/deployment_values.h"

#include <charconv>

namespace larkvale::host {

namespace {

constexpr long kDefaultReadySeconds = 15;

std::optional<config_cipher::Bytes> bytesOf(const char *key)
{
    // Read without Qt: the tunnel core is built for systems where Qt is not there yet.
    const os::DeploymentValues settings({
        {config_cipher::kKeySetting, config_cipher::formatWords(config_cipher::kKeyWords)},
        {config_cipher::kIvSetting, config_cipher::formatWords(config_cipher::kIvWords)},
    });
    const auto words = config_cipher::parseWords(settings.value(key));
    // A malformed override is reported to the caller, not replaced by the built-in words, unlike
    // the deadline below.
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

std::chrono::seconds HostSettings::programReadyDeadline()
{
    const os::DeploymentValues settings({{kReadySetting, std::to_string(kDefaultReadySeconds)}});
    return readyDeadlineFrom(settings.value(kReadySetting));
}

std::chrono::seconds HostSettings::readyDeadlineFrom(std::string_view text)
{
    long seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end check rejects trailing text: "20s" parses as 20 but stops at the "s", so the result
    // is 15. Empty, overflowing, "+20" and " 20" inputs also give 15.
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 600)
        seconds = kDefaultReadySeconds;
    return std::chrono::seconds(seconds);
}

} // namespace larkvale::host

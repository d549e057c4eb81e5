/*
 * Converts a cipher key or IV between three forms: four 32-bit words, the sixteen bytes a cipher
 * takes, and hex text. Text goes through parseWords and then wordsToBytes to become bytes;
 * formatWords writes words in a form that parseWords reads back unchanged. The functions share no
 * state and need no order of calls.
 */
#pragma once
// Built-in key and IV of the encrypted "config" file; the stand-in proxy includes this too, so both sides agree.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace larkvale::host::config_cipher {

using Words = std::array<std::uint32_t, 4>;
using Bytes = std::array<unsigned char, 16>;

// Deployment settings "config_key_words" and "config_iv_words" (LARKVALE_CONFIG_KEY_WORDS, ..._IV_WORDS).
inline constexpr const char *kKeySetting = "config_key_words";
inline constexpr const char *kIvSetting = "config_iv_words";
inline constexpr const char *kKeyVariable = "LARKVALE_CONFIG_KEY_WORDS";
inline constexpr const char *kIvVariable = "LARKVALE_CONFIG_IV_WORDS";

inline constexpr Words kKeyWords{0x85ab2437u, 0xa880570au, 0xdbdc9da6u, 0xf5db47c8u};
inline constexpr Words kIvWords{0xb89009e3u, 0xc980e071u, 0x0250362du, 0x8cf08c86u};

// Each word gives four consecutive bytes, least significant first.
constexpr Bytes wordsToBytes(const Words &words)
{
    // Shifting, not copying memory, keeps the result the same on any machine byte order:
    // 0x04030201 as words[1] fills bytes 4 to 7 with 01 02 03 04.
    Bytes bytes{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<unsigned char>((words[i] >> (8 * b)) & 0xffu);
    }
    return bytes;
}

// Four words of eight hex digits, separated by blanks or commas.
inline std::optional<Words> parseWords(std::string_view text)
{
    Words words{};
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
            ++i;
            continue;
        }
        // Refuses a fifth word and a tail shorter than eight characters, so the digit loop cannot
        // read past the end of the text.
        if (count == words.size() || i + 8 > text.size())
            return std::nullopt;
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 8; ++k, ++i) {
            const char c = text[i];
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
            w = (w << 4) | d;
        }
        // Without this check, 32 digits in a row would pass as four words.
        if (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t')
            return std::nullopt;
        words[count++] = w;
    }
    // Empty or blank text ends here with a count of 0, so no partly filled words are returned.
    if (count != words.size())
        return std::nullopt;
    return words;
}

inline std::string formatWords(const Words &words)
{
    std::string text;
    char buf[10];
    for (const auto w : words) {
        // Zero padding matters because parseWords refuses short words: 0x1f must come out as
        // "0000001f".
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(w));
        if (!text.empty())
            text.push_back(' ');
        text += buf;
    }
    return text;
}

} // namespace larkvale::host::config_cipher

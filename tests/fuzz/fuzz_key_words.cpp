// The "config" file's key and IV as deployment settings give them: four words of eight hex digits, separated by
// blanks or commas. Whatever reads as words is exactly that, and the words written out read back equal.
#include "tests/fuzz/fuzz_check.h"

#include "host/tunnel/config_cipher_defaults.h"

#include <string>
#include <vector>

namespace cipher = larkvale::host::config_cipher;

namespace {

// The same rule, stated plainly: the text split at separators is four words, each eight hex digits.
std::optional<cipher::Words> plainReading(std::string_view text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    if (parts.size() != 4)
        return std::nullopt;
    cipher::Words words{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (parts[i].size() != 8 || parts[i].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        words[i] = static_cast<std::uint32_t>(std::stoul(parts[i], nullptr, 16));
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text = larkvale::fuzz::text(data, size);
    const auto words = cipher::parseWords(text);
    FUZZ_CHECK(words == plainReading(text));
    if (words) {
        FUZZ_CHECK(cipher::parseWords(cipher::formatWords(*words)) == words);
        const auto bytes = cipher::wordsToBytes(*words);
        FUZZ_CHECK(bytes[0] == ((*words)[0] & 0xffu) && bytes[15] == (*words)[3] >> 24);
    }
    return 0;
}

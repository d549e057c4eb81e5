// The local proxy: reads and checks its encrypted "config", then serves SOCKS5 and carries the traffic to the
// Shadowsocks server. As a stand-in (for tests, and on Windows) it only says it listens and invents statistics.

#include "host/tunnel/config_cipher_defaults.h"
#include "platform/os/aes_cbc.h"
#include "tools/standins/standin_behaviour.h"
#include "tools/standins/stat_sender.h"
#ifdef LARKVALE_REAL_PROXY
#include "tools/proxy/real_proxy.h"
#endif

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using larkvale::standins::StandinBehaviour;
namespace cipher = larkvale::host::config_cipher;

namespace {

// The host's overrides of the built-in words, when it was given any through the environment.
cipher::Bytes cipherBytes(const char *variable, const cipher::Words &builtIn)
{
    const char *text = std::getenv(variable);
    const auto words = text && *text ? cipher::parseWords(text) : std::optional<cipher::Words>(builtIn);
    if (!words) {
        StandinBehaviour::say(2, std::string("lark-proxy: ") + variable + " is not four hex words\n");
        std::exit(2);
    }
    return cipher::wordsToBytes(*words);
}

// The decrypted text without its terminating zero; nullopt (with the reason) when anything is off.
std::optional<std::string> decryptConfig(const std::vector<unsigned char> &data, std::string &why)
{
    if (data.empty() || data.size() % 16 != 0) {
        why = "its length is not a positive multiple of 16";
        return std::nullopt;
    }
    const auto key = cipherBytes(cipher::kKeyVariable, cipher::kKeyWords);
    const auto iv = cipherBytes(cipher::kIvVariable, cipher::kIvWords);
    // The system's AES provider, as the real proxy would use it.
    auto plain = larkvale::os::AesCbc::decrypt(key, iv, data.data(), data.size());
    if (!plain) {
        why = "it does not decrypt (wrong key or bad padding)";
        return std::nullopt;
    }
    if (plain->empty() || plain->back() != 0) {
        why = "the decrypted text does not end with a zero byte";
        return std::nullopt;
    }
    return std::string(plain->begin(), plain->end() - 1);
}

[[noreturn]] void reject(const std::string &why)
{
    StandinBehaviour::say(2, "lark-proxy: cannot use config: " + why + "\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    const StandinBehaviour behaviour("PROXY");
    behaviour.survivePipeClose();

    if (argc != 3 || std::string(argv[1]) != "-c")
        reject("expected the arguments -c <file>");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(argv[2], ec))
        reject(std::string("no file ") + argv[2] + " in the working directory");
    std::ifstream file(argv[2], std::ios::binary);
    if (!file)
        reject(std::string("cannot open ") + argv[2]);
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        reject(std::string("cannot read ") + argv[2]);

    std::string why;
    const auto text = decryptConfig(data, why);
    if (!text)
        reject(why);
    const auto config = nlohmann::json::parse(*text, nullptr, false);
    if (config.is_discarded() || !config.is_object())
        reject("the decrypted text is not a JSON object");

#ifdef LARKVALE_REAL_PROXY
    if (!behaviour.requested())
        larkvale::proxy::runProxy(config);
#endif
    larkvale::standins::StatSender stats(config);
    behaviour.announceAndRun("listening on 127.0.0.1:1080\n", [&stats] { stats.tick(); });
}

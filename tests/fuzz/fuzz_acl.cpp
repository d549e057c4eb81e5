// Routing rules as the service sends them: any text reads without a crash or a stall, and the usual domain form
// matches as the regular expression it stands for.
#include "tests/fuzz/fuzz_check.h"

#include "tools/proxy/acl.h"

#include <regex>
#include <string>

using larkvale::proxy::Acl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> warnings;
    const Acl acl = Acl::parse(text, &warnings);
    // Host names of the kind a SOCKS request carries, some taken from the input itself.
    const std::string tail = text.substr(text.size() > 40 ? text.size() - 40 : 0);
    for (const std::string &host : {std::string("127.0.0.1"), std::string("::1"), std::string("example.com"),
                                    std::string("a.b.example.com"), tail})
        (void)acl.bypasses(host);

    // "(^|\.)name$" is kept without a regex engine; it must match exactly what the pattern means.
    std::string label;
    for (char c : tail) {
        if ((c >= 'a' && c <= 'z') || c == '-')
            label += c;
    }
    if (!label.empty()) {
        const Acl literal = Acl::parse("[bypass_list]\n(^|\\.)" + label + "$\n");
        for (const std::string &host : {label, "x." + label, "x" + label, label + ".x"})
            FUZZ_CHECK(literal.bypasses(host) == std::regex_search(host, std::regex("(^|\\.)" + label + "$")));
    }
    return 0;
}

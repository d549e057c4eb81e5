// The encrypted tunnel parameters: both Base64 layers and AES-CBC, then the parameters record.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/http/model/vpn_config.h"
#include "app/api/http/node_helper.h"

using namespace larkvale::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const QString plain = NodeHelper::decryptAes256Cbc(QString::fromLatin1(larkvale::fuzz::bytes(data, size)));
        const VpnConfig config = VpnConfig::fromJson(Json::parse(plain.toStdString()));
        FUZZ_CHECK(VpnConfig::fromJson(Json::parse(config.toJson().dump())).toJson() == config.toJson());
    } catch (const std::exception &) {
    }
    return 0;
}

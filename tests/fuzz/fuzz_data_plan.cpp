// The data plan's answer: groups of title/value lines. Each group reads as a "line" pair and then its own lines in
// their order; a plan written back as groups reads the same.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/http/account_helper.h"
#include "app/api/http/model/resp_simple.h"

using namespace larkvale::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto envelope = RespSimple::fromBody(larkvale::fuzz::text(data, size));
    if (!envelope)
        return 0;
    const Json plan = envelope->data.value_or(Json());
    QList<PairValue> lines;
    try {
        lines = AccountHelper::dataPlanPairs(plan);
    } catch (const std::exception &) {
        return 0;
    }
    if (plan.is_null()) {
        FUZZ_CHECK(lines.isEmpty());
        return 0;
    }

    // Where each group begins, from the answer itself.
    Json written = Json::array();
    qsizetype at = 0;
    for (const Json &group : plan) {
        FUZZ_CHECK(at < lines.size() && lines[at].isLine());
        ++at;
        const auto content = group.find("content");
        const std::size_t count = content == group.end() || content->is_null() ? 0 : content->size();
        Json out = Json::array();
        for (std::size_t i = 0; i < count; ++i, ++at) {
            FUZZ_CHECK(at < lines.size());
            FUZZ_CHECK(lines[at] == PairValue::fromJson((*content)[i]));
            out.push_back(lines[at].toJson());
        }
        written.push_back(Json{{"content", out}});
    }
    FUZZ_CHECK(at == lines.size());
    FUZZ_CHECK(AccountHelper::dataPlanPairs(Json::parse(written.dump())) == lines);
    return 0;
}

/*
 * Turns a service envelope into an exception whose what() text is the envelope's JSON.
 */
#include "app/api/http/resp_simple_error.h"

namespace larkvale::api {

static std::string describe(const RespSimple &r)
{
    return r.toJson().dump();
}

// The base class is initialised first, so describe() reads resp before it is moved into the
// member.
RespSimpleError::RespSimpleError(RespSimple resp) : std::runtime_error(describe(resp)), m_resp(std::move(resp))
{
}

RespSimpleError::RespSimpleError(const QString &status, int code, const QString &message)
    : RespSimpleError(RespSimple{status, code, message, std::nullopt, std::nullopt})
{
}

} // namespace larkvale::api

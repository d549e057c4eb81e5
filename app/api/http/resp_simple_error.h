#pragma once
// The failure of a GET request: the service's envelope, or one made by the client with a code and a message.

#include "app/api/http/model/resp_simple.h"

#include <stdexcept>

namespace larkvale::api {

class RespSimpleError : public std::runtime_error {
public:
    explicit RespSimpleError(RespSimple resp);
    RespSimpleError(const QString &status, int code, const QString &message);

    const RespSimple &resp() const { return m_resp; }
    // The code, or 0 when the service sent none.
    int code() const { return m_resp.code.value_or(0); }
    QString message() const { return m_resp.message.value_or(QString()); }

private:
    RespSimple m_resp;
};

} // namespace larkvale::api

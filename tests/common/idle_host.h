#pragma once
// The host's end of the method channel for application tests that need no tunnel: it gives the time zone and
// answers "closed" to everything else.

#include "platform/engine/encodable_value.h"
#include "platform/engine/method_call.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/method_result.h"

#include <QStringList>

#include <memory>
#include <string>

namespace larkvale::test {

// `calls`, when given, collects the method names in the order they came.
inline void answerAsIdleHost(engine::MethodChannel &native, QStringList *calls = nullptr)
{
    native.setMethodCallHandler([calls](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
        if (calls)
            calls->append(QString::fromStdString(call.method()));
        r->success(engine::EncodableValue(std::string(call.method() == "get_time_zone" ? "Asia/Shanghai" : "closed")));
    });
}

} // namespace larkvale::test

#pragma once
// A node-list source for tests: each request is answered, on a later turn of the event loop, with the next
// scripted list or fails with the scripted text.

#include "app/ui/controller/node_list_ctrl.h"

#include <qcoro/qcorotimer.h>

#include <deque>
#include <stdexcept>
#include <variant>

namespace larkvale::test {

struct ScriptedSource {
    using NodeList = NodeListCtrl::NodeList;

    std::deque<std::variant<NodeList, QString>> answers;
    int requests = 0;

    QCoro::Task<NodeList> next()
    {
        ++requests;
        // Never at once: a caller sees its request out before the answer comes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        auto answer = answers.front();
        answers.pop_front();
        if (std::holds_alternative<QString>(answer))
            throw std::runtime_error(std::get<QString>(answer).toStdString());
        co_return std::get<NodeList>(answer);
    }
};

} // namespace larkvale::test

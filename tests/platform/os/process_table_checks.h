#pragma once
// The process list, as the tests of every system check it: a program is listed once, under its exact name.

#include "platform/os/process_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace larkvale::test {

// Checks that exactly one listed process is named `name`, and that it has the given id.
inline void expectListedOnce(const std::string &name, std::int64_t id)
{
    const auto all = os::ProcessTable::list();
    ASSERT_TRUE(all);
    int exact = 0;
    for (const auto &e : *all) {
        if (e.name == name) {
            ++exact;
            EXPECT_EQ(e.id, id);
        }
    }
    EXPECT_EQ(exact, 1);
}

} // namespace larkvale::test

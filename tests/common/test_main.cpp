// GoogleTest entry with a Qt application object, so sockets, timers and widgets work in every test.
#include "platform/state/scope.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#ifdef LARKVALE_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include <cstring>
#include <memory>
#include <string>

// Generated per test binary: "NAME=value" entries, ending with nullptr.
extern const char *const larkvale_test_env[];

namespace {

// Every test runs in a scope of its own: registry, translator, overlays and HTTP state start fresh and are torn
// down, in order, when the test ends.
class FreshScopePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { m_scope = std::make_unique<larkvale::state::Scope>(); }
    void OnTestEnd(const ::testing::TestInfo &) override { m_scope.reset(); }
    std::unique_ptr<larkvale::state::Scope> m_scope;
};

} // namespace

int main(int argc, char **argv)
{
    for (const char *const *entry = larkvale_test_env; *entry; ++entry) {
        const char *eq = std::strchr(*entry, '=');
        if (!eq)
            continue;
        const std::string name(*entry, eq - *entry);
        if (!qEnvironmentVariableIsSet(name.c_str()))
            qputenv(name.c_str(), QByteArray(eq + 1));
    }
    QStandardPaths::setTestModeEnabled(true);
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshScopePerTest);
    return RUN_ALL_TESTS();
}

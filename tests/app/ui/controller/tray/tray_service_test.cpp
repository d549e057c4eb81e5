// The tray icon and the window's close: the question, what Yes and No do, and the icon's toggle.

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/tray_service.h"
#include "app/ui/format/locale_string.h"
#include "app/utils/sys_api.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/translator.h"
#include "platform/ui/tray_manager.h"
#include "platform/ui/window_manager.h"
#include "tests/common/coro_test.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace larkvale {
namespace {

using test::spinUntil;

// Runs the service with a real window and the two ends of a messenger pair: the service calls
// through VpnApi on the app end, and the handler on the host end records the method names in
// m_calls.
class TrayServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocaleString().install();
        // The expected captions are English, so the locale is fixed whatever the machine uses.
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_native.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            m_calls.append(QString::fromStdString(call.method()));
            // Each call is answered, so a caller that waits for the reply can go on.
            r->success(engine::EncodableValue());
        });
        m_window.resize(720, 500);
        m_window.show();
        ASSERT_TRUE(spinUntil([&] { return m_window.isVisible(); }));
        ui::WindowManager::instance().ensureInitialized(&m_window);
        state::ServiceRegistry::put(std::make_unique<TrayService>(&m_vpnApi));
        // Installing the icon finishes after the constructor has returned, so tests may start only
        // once installed() says so.
        ASSERT_TRUE(spinUntil([] { return state::ServiceRegistry::find<TrayService>()->installed(); }));
    }

    // The service holds a pointer to m_vpnApi, so it has to go here, before the fixture's members
    // are destroyed.
    void TearDown() override { state::ServiceRegistry::clear(); }

    // The title bar's close button.
    void closeWindow(int answer)
    {
        // Without this the wait below would be met at once by the question of an earlier close.
        msgbox::clearLastShown();
        // Set before the close, since the question takes its answer from here.
        msgbox::setNextAnswer(answer);
        m_window.close();
        ASSERT_TRUE(spinUntil([] { return msgbox::lastShown().has_value(); }));
    }

    // Declared before the channel and the API, which point to its two ends, so it is destroyed
    // after them.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    VpnApi m_vpnApi{&m_pair.app()};
    QStringList m_calls;
    QWidget m_window;
};

} // namespace

TEST_F(TrayServiceTest, ClosingAsksAndNoLeavesEverythingAsItWas)
{
    EXPECT_TRUE(ui::TrayManager::instance().hasIcon());
    closeWindow(msgbox::IDNO);
    const auto shown = *msgbox::lastShown();
    EXPECT_EQ(shown.caption, QStringLiteral("Exit App"));
    EXPECT_EQ(shown.text, QStringLiteral("Would you like to Exit?"));
    EXPECT_EQ(shown.style, 68u);
    // Gives a late hide or a late call to the host time to show up before the checks that nothing
    // happened.
    test::spinFor(50);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(ui::TrayManager::instance().hasIcon());
    EXPECT_TRUE(m_calls.isEmpty());

    // Asked again on the next close: the service still listens.
    closeWindow(msgbox::IDNO);
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(TrayServiceTest, YesHidesTheWindowRemovesTheIconAndAsksTheHostToExit)
{
    closeWindow(msgbox::IDYES);
    // The exit call is the last step: by the time it arrives the window must be hidden and the
    // icon gone, so the checks below need no wait.
    ASSERT_TRUE(spinUntil([&] { return m_calls.contains(QStringLiteral("exit_app")); }));
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(ui::TrayManager::instance().hasIcon());
    EXPECT_FALSE(state::ServiceRegistry::find<TrayService>()->installed());
}

TEST_F(TrayServiceTest, TheIconTogglesTheWindowBetweenMinimisedAndRestored)
{
    auto &tray = ui::TrayManager::instance();
    int minimised = 0;
    int restored = 0;
    ui::WindowManager::instance().windowMinimize.watch(&m_window, [&] { ++minimised; });
    ui::WindowManager::instance().windowRestore.watch(&m_window, [&] { ++restored; });
    // The same notification is sent both times; the window's present state decides whether it is
    // minimised or restored.
    tray.mouseDown.notify();
    ASSERT_TRUE(spinUntil([&] { return m_window.isMinimized(); }));
    tray.mouseDown.notify();
    ASSERT_TRUE(spinUntil([&] { return !m_window.isMinimized() && m_window.isVisible(); }));
    EXPECT_EQ(minimised, 1);
    EXPECT_EQ(restored, 1);
    // Minimising never hides the window to the tray.
    m_window.showMinimized();
    ASSERT_TRUE(spinUntil([&] { return m_window.isMinimized(); }));
    EXPECT_TRUE(m_window.isVisible());
}

} // namespace larkvale

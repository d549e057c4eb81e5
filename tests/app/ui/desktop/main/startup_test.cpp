// Start-up as the user meets it: the services in order, the welcome screen's checks against the local service,
// their texts, "Retry", and the design units that follow the window only while the welcome screen shows.

#include "app/config/preferences.h"
#include "app/main/main.h"
#include "app/ui/controller/host_service.h"
#include "app/ui/controller/welcome_ctrl.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/desktop/main/tray_menu.h"
#include "app/ui/desktop/main/welcome_page.h"
#include "app/ui/widget/agreement_dialog.h"
#include "app/ui/widget/upgrade_dialog.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/router.h"
#include "platform/ui/tray_manager.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/common/idle_host.h"
#include "tools/local-service/version_offer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <qcoro/qcorotimer.h>

namespace larkvale {
namespace {

using test::runTask;
using test::spinUntil;

// Tests compare this alone where the screen gives no reason, and with a newline and the reason
// after it where one is expected.
const QString kStartupFailed = QStringLiteral("Startup failed");

// Each test runs the real larkvale::main against the local service, with an idle host on the far
// end of the messenger pair. The option callbacks capture this fixture, so TearDown has to take
// the router and the services apart while the members still exist.
class StartupTest : public test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        ASSERT_TRUE(m_data.isValid());
        s_service->seedDemo();
        localservice::seedNodeDemo(*s_service);
        // The host end must be answering before start-up runs, because start-up calls it. The
        // names of the calls it gets collect in m_calls, where the first-run test looks for
        // "get_time_zone".
        test::answerAsIdleHost(m_native, &m_calls);
        // The scale test counts on this size: at 720 by 500 it expects wi(20) to be 20 and hi(20)
        // to be 28.
        m_window.resize(720, 500);
        ui::OverlayHost::setWindow(&m_window);
    }

    // The order matters. The router goes first, then the services, then the wait for requests
    // already sent, and the window is taken from the overlay host last. m_window itself is
    // destroyed with the fixture, after this method.
    void TearDown() override
    {
        // When start-up got no further than an early failure there is no router; deleting the null
        // pointer does nothing.
        delete router();
        state::ServiceRegistry::clear();
        // Requests already on their way would reach the service during the next test.
        waitUntilTheServiceIsQuiet();
        // ANewerVersionHoldsStartUpUntilLater changes this offer on the shared service. Left in
        // place, it would hold the next test's start-up at the upgrade dialog.
        s_service->area<localservice::VersionOffer>() = localservice::VersionOffer();
        // The registered services hold this fixture's messenger; they go before it.
        state::ServiceRegistry::clear();
        ui::OverlayHost::setWindow(nullptr);
        LocalServiceFixture::TearDown();
    }

    // What start-up is given on this machine; the seams left empty are the real ones.
    StartOptions startOptions()
    {
        StartOptions o;
        o.messenger = &m_pair.app();
        o.view = &m_window;
        auto vpnApi = std::make_unique<test::LoopbackVpnApi>(&m_pair.app());
        vpnApi->setStatPort(0);
        o.vpnApi = std::move(vpnApi);
        // storeAgreementAccepted and storeLanguage write to this same directory, so what they
        // store before start-up is what it reads. The directory is new for each test, which
        // therefore begins as a first run unless it stores otherwise.
        o.app.dataDir = m_data.path();
        // Fixed, so that the English texts expected below don't depend on the locale of the
        // machine.
        o.app.systemLocale = QLocale(QLocale::English);
        o.app.credentials = std::make_shared<MemoryCredentialStore>();
        // Counts how often the network step asks, and notes how many candidate hosts were
        // configured at that moment. It reads m_kinds on each call, so a test can change the
        // network between two checks.
        o.welcome.connectionKinds = [this]() -> QCoro::Task<QStringList> {
            ++m_kindsAsked;
            // A missing service adds no entry, so an expected list of {0, 0} proves both that the
            // service was there twice and that it had no candidates.
            if (auto *host = state::ServiceRegistry::find<SmartHostService>())
                m_candidatesAtStep2.append(int(host->hostConfig().ipList.size()));
            co_return QStringList(m_kinds); // a copy: the member must not be moved from
        };
        return o;
    }

    // Runs start-up up to the welcome screen; the window is shown after, so the check has not begun.
    void start(StartOptions o)
    {
        // The window is still hidden when main's task ends. On a first run the check waits for the
        // first frame, so show() is what sets it going.
        runTask(larkvale::main(std::move(o)));
        m_window.show();
    }
    // Replaces the agreement dialog with a callback that counts and returns at once. It stores
    // nothing itself, and a Retry calls it again: the tests expect 2 after one Retry.
    void startPastAgreement()
    {
        StartOptions o = startOptions();
        o.welcome.showAgreement = [this]() -> QCoro::Task<void> {
            ++m_agreementsShown;
            co_return;
        };
        start(std::move(o));
    }

    // Polls the number of requests every 50 ms until three rounds in a row bring no new one, or
    // gives up after 40 rounds, about two seconds. With 5 requests at first and then counts of 5,
    // 6, 6, 6, 6, the quiet rounds run 1, 0, 1, 2, 3 and the wait ends.
    void waitUntilTheServiceIsQuiet()
    {
        std::size_t seen = s_service->requests().size();
        int quietRounds = 0;
        for (int round = 0; round < 40 && quietRounds < 3; ++round) {
            test::spinFor(50);
            const std::size_t now = s_service->requests().size();
            quietRounds = now == seen ? quietRounds + 1 : 0;
            seen = now;
        }
    }

    // Looked up afresh on each call, since the router exists only between start-up and TearDown.
    // Without one, route() gives an empty string, which matches no expected route.
    ui::Router *router() const { return m_window.findChild<ui::Router *>(); }
    QString route() const { return router() ? router()->currentRoute() : QString(); }
    WelcomeCtrl *welcome() const { return state::ServiceRegistry::find<WelcomeCtrl>(); }
    QString shownMessage() const
    {
        const auto *label = m_window.findChild<QLabel *>(QStringLiteral("welcomeMessage"));
        return label ? label->text() : QString();
    }
    // Empty unless the error is really on screen: isVisible() is also false while a parent, such
    // as the window, is hidden.
    QString shownError() const
    {
        const auto *label = m_window.findChild<QLabel *>(QStringLiteral("errorText"));
        return label && label->isVisible() ? label->text() : QString();
    }
    bool waitFailed()
    {
        // The controller is looked up on each turn because it may not be registered yet; a null
        // counts as not failed.
        return spinUntil([&] { return welcome() && welcome()->failed(); }, 15000);
    }
    // A missing button fails the test here, but the assertion returns from this helper alone, and
    // the caller goes on to its next wait.
    void pressRetry()
    {
        auto *retry = m_window.findChild<QPushButton *>(QStringLiteral("retryButton"));
        ASSERT_NE(retry, nullptr);
        QTest::mouseClick(retry, Qt::LeftButton);
    }
    // Marks the agreement as already accepted. Call it before start-up, which reads the file.
    void storeAgreementAccepted()
    {
        Preferences(QDir(m_data.path()).filePath(QString::fromLatin1(AppService::preferencesFileName)))
            .write(prefs::firstRun, false);
    }
    void storeLanguage(const QString &code)
    {
        Preferences(QDir(m_data.path()).filePath(QString::fromLatin1(AppService::preferencesFileName)))
            .write(prefs::languageCode, code);
    }

    QTemporaryDir m_data;
    QWidget m_window;
    engine::MessengerPair m_pair;
    // Refers to the host end of m_pair, so it has to be declared after the pair and is destroyed
    // before it.
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QStringList m_calls;
    QStringList m_kinds{QStringLiteral("ethernet")};
    int m_kindsAsked = 0;
    int m_agreementsShown = 0;
    // One entry for each time the network step found the host service, in order.
    QList<int> m_candidatesAtStep2;
    QString m_messageAtStep2;
};

} // namespace

TEST_F(StartupTest, FirstRunAsksForTheAgreementBeforeAnyRequestThenOpensTheMainPageAsAGuest)
{
    // The service outlives single tests and its count keeps growing, so the test compares against
    // the count at its own start.
    const long connectionsBefore = s_service->tlsConnections();
    start(startOptions());
    ASSERT_TRUE(spinUntil([] {
        const QWidget *top = ui::Dialogs::topContent();
        return top && top->objectName() == QLatin1String(AgreementDialog::dialogName);
    }));
    // The welcome screen keeps its loading view underneath.
    EXPECT_EQ(shownMessage(), QStringLiteral("Check network status"));
    EXPECT_EQ(route(), QStringLiteral("/"));
    // Gives a request sent too early the time to arrive; without the wait, the checks for nothing
    // sent could pass too soon.
    test::spinFor(100);
    EXPECT_TRUE(s_service->requests().empty());
    // Not even a connection before the user agreed.
    EXPECT_EQ(s_service->tlsConnections(), connectionsBefore);
    EXPECT_EQ(m_kindsAsked, 0);

    QTest::mouseClick(ui::Dialogs::topContent()->findChild<QPushButton *>(AgreementDialog::agreeButtonName),
                      Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    EXPECT_NE(m_window.findChild<MainPage *>(), nullptr);
    const auto *app = state::ServiceRegistry::find<AppService>();
    EXPECT_FALSE(app->session()._key.value_or(QString()).isEmpty());
    // The -1 keeps a missing user type from passing as a guest, whose type is 0.
    EXPECT_EQ(app->session().user_type.value_or(-1), 0);
    EXPECT_EQ(requestCount("signin"), 1);
    EXPECT_FALSE(app->firstRun());
    // The time zone came from the host.
    EXPECT_TRUE(m_calls.contains(QStringLiteral("get_time_zone")));
}

TEST_F(StartupTest, AfterTheFirstRunTheChecksStartBeforeTheWindowShowsOverConnectionsOpenedAhead)
{
    storeAgreementAccepted();
    bool held = true;
    StartOptions o = startOptions();
    // The capture copies the callback from startOptions() before the assignment replaces it, so
    // the new one can hold the step and then call the old one. held is captured by reference, and
    // the test changes it to let the step go on.
    o.welcome.connectionKinds = [&held, kinds = o.welcome.connectionKinds]() -> QCoro::Task<QStringList> {
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await kinds();
    };
    const long connectionsBefore = s_service->tlsConnections();
    // Calls main directly instead of start(), because the point is that the checks begin while the
    // window is still hidden.
    runTask(larkvale::main(std::move(o)));
    ASSERT_NE(welcome(), nullptr);
    EXPECT_EQ(welcome()->message(), QStringLiteral("Check network status"));
    // Held at the network step: nothing asked yet, but the sign-in's connection is open.
    EXPECT_TRUE(spinUntil([&] { return s_service->tlsConnections() - connectionsBefore == 1; }));
    EXPECT_TRUE(s_service->requests().empty());
    const QWidget *top = ui::Dialogs::topContent();
    EXPECT_TRUE(!top || top->objectName() != QLatin1String(AgreementDialog::dialogName));

    held = false;
    m_window.show();
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    EXPECT_EQ(requestCount("signin"), 1);
}

TEST_F(StartupTest, TheMainPageIsMadeWhileTheVersionIsCheckedAndOpensOnlyAfterIt)
{
    localservice::ScriptedAnswer held;
    held.gate = "version";
    // Scripted before start-up, so the version check meets the closed gate. Its answer stays back
    // until openGate("version"), which leaves time to look at the hidden page.
    s_service->scriptNext("versioncheck", held);
    startPastAgreement();
    // Made out of sight while the answer is held; the tray offers nothing of it yet.
    ASSERT_TRUE(spinUntil([&] { return m_window.findChild<MainPage *>() != nullptr; }, 15000));
    // Kept so that the page shown later can be compared by address: it must be this one, not a
    // second one.
    auto *page = m_window.findChild<MainPage *>();
    EXPECT_EQ(route(), QStringLiteral("/"));
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(page->trayMenu(), nullptr);
    EXPECT_EQ(ui::TrayManager::instance().contextMenu(), nullptr);

    s_service->openGate("version");
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    // The same page, now shown, with its tray menu.
    EXPECT_EQ(m_window.findChild<MainPage *>(), page);
    EXPECT_TRUE(page->isVisible());
    ASSERT_NE(page->trayMenu(), nullptr);
    EXPECT_EQ(ui::TrayManager::instance().contextMenu(), page->trayMenu()->menu());
}

TEST_F(StartupTest, WithoutANetworkNothingIsSentAndRetryStartsOver)
{
    m_kinds = {QStringLiteral("none")};
    startPastAgreement();
    ASSERT_TRUE(waitFailed());
    const QString noInternet = kStartupFailed + u'\n' + test::kNoInternetEn;
    EXPECT_EQ(welcome()->message(), noInternet);
    EXPECT_EQ(shownError(), noInternet);
    EXPECT_TRUE(s_service->requests().empty());

    // Still down: the loading view and the steps again, then the same failure.
    QStringList seen;
    // Both watchers are added after the first failure, so seen holds just the changes made by
    // Retry. They share one list, which also fixes the order between the two values: loading, the
    // step's text, the failure text, then failed.
    welcome()->message.watch(&m_window, [&](const QString &m) { seen << m; });
    welcome()->failed.watch(&m_window, [&](bool f) { seen << (f ? "failed" : "loading"); });
    pressRetry();
    ASSERT_TRUE(spinUntil([&] { return seen.contains("failed"); }));
    EXPECT_EQ(seen, (QStringList{"loading", "Check network status", noInternet, "failed"}));
    EXPECT_EQ(m_agreementsShown, 2);
    EXPECT_EQ(m_kindsAsked, 2);

    // The callback reads this list at the next check, so Retry now finds a network and goes on to
    // the main page.
    m_kinds = {QStringLiteral("wifi")};
    pressRetry();
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    EXPECT_EQ(m_kindsAsked, 3);
}

TEST_F(StartupTest, EveryHostUnreachableShowsStartupFailedAlone)
{
    // The network step still passes with "ethernet"; it is the requests that fail, since each host
    // now leads to a closed port. The message then carries no reason below its first line.
    api::MyHttpoverrides::install(makeOverrides(LocalServiceFixture::options(true, test::closedPort())));
    startPastAgreement();
    ASSERT_TRUE(waitFailed());
    EXPECT_EQ(welcome()->message(), kStartupFailed);
    EXPECT_EQ(shownError(), kStartupFailed);
    EXPECT_TRUE(s_service->requests().empty());
}

TEST_F(StartupTest, RetryAfterALaterFailureStartsOverFromNoHosts)
{
    // The HTTP status is 200 and the failure is in the body, so the host was reached and the
    // registration itself is refused. The script covers one request; the sign-in after Retry gets
    // the service's usual answer.
    s_service->scriptNext("signin", answer(200, {{"status", "fail"}, {"code", 500}, {"message", "busy"}}));
    startPastAgreement();
    ASSERT_TRUE(waitFailed());
    EXPECT_EQ(shownError(), kStartupFailed);
    EXPECT_EQ(requestCount("signin"), 1);
    // The hosts were chosen before the registration failed; that stays done.
    auto *host = state::ServiceRegistry::find<SmartHostService>();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->hostConfig().ipList.isEmpty());

    pressRetry();
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    // Retry resets the registered service rather than replacing it, so pointers to it stay valid.
    EXPECT_EQ(state::ServiceRegistry::find<SmartHostService>(), host);
    // Both checks began from the reset configuration.
    EXPECT_EQ(m_candidatesAtStep2, (QList<int>{0, 0}));
    EXPECT_EQ(m_agreementsShown, 2);
    EXPECT_EQ(requestCount("signin"), 2);
}

TEST_F(StartupTest, ANewerVersionHoldsStartUpUntilLater)
{
    s_service->area<localservice::VersionOffer>().versionName = "9.0.0";
    startPastAgreement();
    ASSERT_TRUE(spinUntil(
        [] {
            const QWidget *top = ui::Dialogs::topContent();
            return top && top->objectName() == QLatin1String(UpgradeDialog::dialogName);
        },
        15000));
    EXPECT_EQ(shownMessage(), QStringLiteral("Check for updates"));
    // Time enough for start-up to move on if the dialog did not hold it.
    test::spinFor(100);
    EXPECT_EQ(route(), QStringLiteral("/"));
    QTest::mouseClick(ui::Dialogs::topContent()->findChild<QPushButton *>(UpgradeDialog::laterButtonName),
                      Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }));
}

TEST_F(StartupTest, AStoredChineseShowsFromTheFirstStepAfterAnUntranslatedInit)
{
    storeLanguage(QStringLiteral("zh"));
    m_kinds = {QStringLiteral("none")};
    StartOptions o = startOptions();
    // Takes the place of the counting callback and records the message as it stands during the
    // network step, before the failure text replaces it.
    o.welcome.connectionKinds = [this]() -> QCoro::Task<QStringList> {
        m_messageAtStep2 = welcome()->message();
        co_return QStringList(m_kinds);
    };
    o.welcome.showAgreement = []() -> QCoro::Task<void> { co_return; };
    // main is called without showing the window, so that the untranslated first message can still
    // be seen.
    runTask(larkvale::main(std::move(o)));
    // Nothing drawn yet: the check waits for the first frame.
    EXPECT_EQ(welcome()->message(), QStringLiteral("init"));
    EXPECT_EQ(shownMessage(), QStringLiteral("init"));
    m_window.show();
    ASSERT_TRUE(waitFailed());
    EXPECT_EQ(m_messageAtStep2, QStringLiteral("检查网络状态"));
    EXPECT_EQ(welcome()->message(), QStringLiteral("启动失败\n") + test::kNoInternetZh);
}

TEST_F(StartupTest, TheWelcomeScreenSetsTheScaleUntilItIsReplaced)
{
    auto &units = ui::DesignUnits::instance();
    // The welcome screen must still show while the window is resized: its sign-in answer waits meanwhile.
    localservice::ScriptedAnswer held;
    held.gate = "sign-in-after-resizing";
    s_service->scriptNext("signin", held);
    startPastAgreement();
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/") && m_window.isVisible(); }));
    test::spinFor(20);
    // At 1440 by 1000 both values are 40. Halving the window halves wi(20) to 20 but takes hi(20)
    // to 28 and not 20, so the two scales must be checked apart.
    EXPECT_EQ(units.hi(20), 28);
    EXPECT_EQ(units.wi(20), 20);
    // Following the window while the welcome screen shows.
    m_window.resize(1440, 1000);
    ASSERT_TRUE(spinUntil([&] { return units.wi(20) == 40; }));
    EXPECT_EQ(units.hi(20), 40);
    m_window.resize(720, 500);
    // The window has to be back at its first size before the gate opens, because the scale in
    // force when the welcome screen goes is the one that stays.
    ASSERT_TRUE(spinUntil([&] { return units.wi(20) == 20; }));

    s_service->openGate("sign-in-after-resizing");
    ASSERT_TRUE(spinUntil([&] { return route() == QLatin1String("/home"); }, 15000));
    // Freezing may come a little after the route changes, so it gets its own wait before the next
    // resize.
    ASSERT_TRUE(spinUntil([] { return ui::DesignUnits::instance().frozen(); }));
    m_window.resize(1440, 1000);
    test::spinFor(50);
    EXPECT_EQ(units.wi(20), 20);
    EXPECT_EQ(units.hi(20), 28);
}

} // namespace larkvale

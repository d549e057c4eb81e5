// The data-plan page's bands and rows, and the settings page's rows, buttons, logout and language switch.

#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/desktop/dataplan/account_page.h"
#include "app/ui/desktop/settings/settings_page.h"
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/format/locale_string.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/dialogs.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/common/idle_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace larkvale {
namespace {

using localservice::Json;
using localservice::ScriptedAnswer;
using test::runTask;
using test::spinUntil;

// Wraps groups in the success envelope the client expects. Each group is an object whose "content"
// lists rows with a title and, optionally, a value.
ScriptedAnswer planAnswer(const Json &groups)
{
    ScriptedAnswer a;
    a.status = 200;
    a.body = Json{{"status", "success"}, {"code", 0}, {"message", "success"}, {"data", groups}};
    return a;
}

// Tests the pages on a started app with the idle host behind it. The app lives in the service
// registry, while the link controller, its API and the page belong to the fixture; the page points
// to both, so it has to go first.
class SettingsPagesTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        LocaleString().install();
        // The translations are installed and the language set before a page is built, so its first
        // texts are English on any machine.
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        test::answerAsIdleHost(m_native, &m_calls);
        startApp(&m_pair.app());
        m_vpnApi->setStatPort(0);
        // Hands the app to the registry, so from here on the tests reach it through app() and not
        // through m_app. The link controller is made afterwards, on the registered object, so that
        // page and controller share one session.
        state::ServiceRegistry::put(std::move(m_app));
        makeCtrlOn(state::ServiceRegistry::find<AppService>());
    }

    void TearDown() override
    {
        // The page holds pointers to the app and the controller, which the base TearDown takes
        // apart. Deleting it also removes it from m_window, which therefore does not delete it
        // again; a null pointer is fine when a test made no page.
        delete m_page;
        LinkFixture::TearDown();
    }

    // The options carry plain pointers. The fixture keeps ownership of what they point to, so
    // those members must outlive m_ctrl.
    void makeCtrlOn(AppService *app)
    {
        LinkCtrl::Options o;
        o.app = app;
        o.vpnApi = m_vpnApi.get();
        o.updateCtrl = m_update.get();
        o.speedTest = &m_speedTest;
        m_ctrl = std::make_unique<LinkCtrl>(o);
        runTask(m_vpnApi->status());
    }

    AppService &app() { return *state::ServiceRegistry::find<AppService>(); }

    // Starts from the current session, so fields other than these three keep their values. A null
    // email or expiry clears the field altogether instead of storing an empty string.
    void setUser(int userType, const char *email, const char *vipExpiry = nullptr)
    {
        api::Session s = app().session();
        s.user_type = userType;
        s.email = email ? std::optional<QString>(QString::fromLatin1(email)) : std::nullopt;
        s.vip_expired_date = vipExpiry ? std::optional<QString>(QString::fromLatin1(vipExpiry)) : std::nullopt;
        app().setSession(s);
    }

    SettingsPage &settingsPage()
    {
        auto *page = new SettingsPage(&app(), m_ctrl.get(), &m_window);
        page->setGeometry(0, 0, 550, 444);
        page->show();
        // Lets visibleButton search this page and TearDown delete it.
        m_page = page;
        return *page;
    }

    // The page's button as shown (a redrawn page's old rows may linger until the next turn of the loop).
    QPushButton *visibleButton(const char *name) const
    {
        for (auto *b : m_page->findChildren<QPushButton *>(QString::fromLatin1(name))) {
            // isVisibleTo ignores whether m_window itself is shown and asks just whether the
            // button would be visible along with the page.
            if (b->isVisibleTo(m_page))
                return b;
        }
        return nullptr;
    }
    bool hasButton(const char *name) const { return visibleButton(name) != nullptr; }

    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QStringList m_calls;
    QWidget *m_page = nullptr;
};

} // namespace

TEST_F(SettingsPagesTest, DataPlanShowsABandBeforeEachGroupAndAnEmptyPlanAsAnEmptyList)
{
    DataPlanCtrl ctrl;
    auto *page = new AccountPage(&ctrl, &m_window);
    m_page = page;
    page->resize(550, 444);
    page->show();
    // Two groups of two rows. The last row has no value, and it must still appear, as "Expiry|"
    // with nothing after the bar.
    s_service->scriptNext(
        "accountv2",
        planAnswer(Json::array({Json{{"content", Json::array({Json{{"title", "Plan"}, {"value", "Free"}},
                                                              Json{{"title", "Data"}, {"value", "1 GB"}}})}},
                                Json{{"content", Json::array({Json{{"title", "Device"}, {"value", "PC"}},
                                                              Json{{"title", "Expiry"}}})}}})));
    runTask(ctrl.queryInfo());
    EXPECT_EQ(page->shownRows(), (QStringList{"band", "Plan|Free", "Data|1 GB", "band", "Device|PC", "Expiry|"}));

    s_service->scriptNext("accountv2", planAnswer(Json::array()));
    runTask(ctrl.queryInfo());
    // The previous query left the state at success too, so the empty row list below is what shows
    // that the second answer was taken over.
    EXPECT_TRUE(ctrl.state().isSuccess());
    EXPECT_TRUE(page->shownRows().isEmpty());
    EXPECT_EQ(page->findChild<CustomEmptyWidget *>(), nullptr) << "an empty plan is a list, not the empty view";

    // A failure offers "Retry", which asks again.
    ScriptedAnswer down;
    // An HTTP failure with a body that is not JSON, unlike a failure reported inside a well-formed
    // answer.
    down.status = 500;
    down.body = "down";
    s_service->scriptNext("accountv2", down);
    runTask(ctrl.queryInfo());
    ASSERT_TRUE(spinUntil([&] { return page->findChild<CustomErrorWidget *>() != nullptr; }));
    // Scripted before the click, since the click is what sends the query.
    s_service->scriptNext("accountv2",
                          planAnswer(Json::array({Json{{"content", Json::array({Json{{"title", "Plan"}}})}}})));
    page->findChild<CustomErrorWidget *>()->findChild<QPushButton *>()->click();
    // The state was an error until the click, so success here can't be left over from an earlier
    // query.
    ASSERT_TRUE(spinUntil([&] { return ctrl.state().isSuccess(); }));
    EXPECT_EQ(page->shownRows(), (QStringList{"band", "Plan|"}));
}

TEST_F(SettingsPagesTest, RowsAndButtonsFollowTheUserType)
{
    SettingsPage &page = settingsPage();
    m_ctrl->internetAdapter = NetworkAdapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"));
    struct Case {
        int userType;
        const char *email;
        const char *expiry;
        QStringList rows;
        bool buttons;
    };
    // The three switches and the diagnostics' export follow the network row for everyone.
    const QStringList switches{"Notifications|", "Start Larkvale when I log in|", "Connect on start|", "Diagnostics|"};
    // Types 0, 1 and 2 are shown as Visitor, Member and VIP Member. Just the VIP has an expiry
    // row, and its time loses the seconds: 03:04:05 becomes 03:04. A visitor has neither the
    // delete nor the logout button.
    const Case cases[] = {
        {0, nullptr, nullptr,
         QStringList{"Email|", "UserType|Visitor", "Language|", "Local Network|192.168.1.23\neth0"} + switches, false},
        {1, "m@example.com", nullptr,
         QStringList{"Email|m@example.com", "UserType|Member", "Language|", "Local Network|192.168.1.23\neth0"} +
             switches,
         true},
        {2, "v@example.com", "2999-01-02 03:04:05",
         QStringList{"Email|v@example.com", "UserType|VIP Member", "VIP Expire Date|2999-01-02 03:04", "Language|",
                     "Local Network|192.168.1.23\neth0"} +
             switches,
         true},
    };
    // One page serves all the cases, so each also checks the change from the user type before it.
    // The streamed type tells which case failed.
    for (const auto &c : cases) {
        setUser(c.userType, c.email, c.expiry);
        EXPECT_EQ(page.shownRows(), c.rows) << c.userType;
        EXPECT_EQ(hasButton(SettingsPage::deleteButtonName), c.buttons) << c.userType;
        EXPECT_EQ(hasButton(SettingsPage::logOutButtonName), c.buttons) << c.userType;
    }
}

TEST_F(SettingsPagesTest, LogoutAsksFirstAndTurnsTheViewIntoAGuestsAtOnce)
{
    settingsPage();
    setUser(1, "m@example.com");
    // Looks the button up on each click, because the page may have been redrawn since the last
    // one, and waits until the dialog is open.
    auto clickLogOut = [&] {
        visibleButton(SettingsPage::logOutButtonName)->click();
        return spinUntil([] { return ui::Dialogs::topContent() != nullptr; });
    };
    ASSERT_TRUE(clickLogOut());
    ui::Dialogs::topContent()->findChild<QPushButton *>(QStringLiteral("dialogAction0"))->click(); // Cancel
    // The first dialog must be gone before the second click; otherwise topContent() could still
    // return it, and the wait for a new one would end at once.
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }));
    EXPECT_EQ(app().session().user_type, 1);
    EXPECT_EQ(requestCount("signin"), 0);

    ASSERT_TRUE(clickLogOut());
    ui::Dialogs::topContent()->findChild<QPushButton *>(QStringLiteral("dialogAction1"))->click(); // OK
    ASSERT_TRUE(spinUntil([this] { return app().session().user_type.value_or(-1) == 0; }));
    // Checked without another wait: the button has to be hidden as soon as the session is a
    // guest's. The "close" call to the host may come later, so that one is waited for.
    EXPECT_FALSE(hasButton(SettingsPage::logOutButtonName));
    ASSERT_TRUE(spinUntil([this] { return m_calls.contains(QStringLiteral("close")); }))
        << "the tunnel closes once the guest is registered";
    EXPECT_EQ(requestCount("signin"), 1);
}

TEST_F(SettingsPagesTest, ChoosingChineseRedrawsTheLabelsButNotTheLanguageNames)
{
    SettingsPage &page = settingsPage();
    ASSERT_TRUE(page.languageChoice(QStringLiteral("en"))->isChecked());
    // Both pointers are taken before the language changes and read again afterwards, so the
    // widgets have to be kept and given new texts, not replaced.
    auto *exportButton = page.findChild<QPushButton *>(QStringLiteral("exportDiagnostics"));
    auto *notifications = page.findChild<QCheckBox *>(QStringLiteral("setting_notifications"));
    ASSERT_TRUE(exportButton && notifications);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export diagnostics…"));
    EXPECT_EQ(notifications->accessibleName(), QStringLiteral("Notifications"));
    page.languageChoice(QStringLiteral("zh"))->click();
    EXPECT_EQ(app().language(), QStringLiteral("zh"));
    // value(0) gives an empty string for a missing row, so the wait is safe to repeat while the
    // rows change.
    ASSERT_TRUE(spinUntil([&] { return page.shownRows().value(0).startsWith(QStringLiteral("Email地址|")); }));
    EXPECT_TRUE(page.shownRows().value(1).startsWith(QStringLiteral("用户类型|")));
    EXPECT_TRUE(page.languageChoice(QStringLiteral("zh"))->isChecked());
    // A language is listed under its own name in every language, so that a user can find it from a
    // foreign one.
    EXPECT_EQ(page.languageChoice(QStringLiteral("en"))->text(), QStringLiteral("English"));
    EXPECT_EQ(page.languageChoice(QStringLiteral("zh"))->text(), QStringLiteral("中文"));
    // The export button and a switch's spoken name follow the language too.
    EXPECT_EQ(exportButton->text(), QStringLiteral("导出诊断信息…"));
    EXPECT_EQ(notifications->accessibleName(), QStringLiteral("通知"));
}

TEST_F(SettingsPagesTest, ALanguageOrSessionChangeUpdatesTheRowsInPlaceAndKeepsTheFocus)
{
    SettingsPage &page = settingsPage();
    setUser(1, "m@example.com");
    // Every widget below the page, in order. The comparison at the end fails if one was added,
    // removed, replaced or moved.
    const QList<QWidget *> widgets = page.findChildren<QWidget *>();
    QRadioButton *chinese = page.languageChoice(QStringLiteral("zh"));
    chinese->setFocus();
    // Without the focus to begin with, the later focus checks would say nothing about the updates.
    ASSERT_EQ(QApplication::focusWidget(), chinese);

    // The space key chooses the focused radio button, as a keyboard user would. The rows are then
    // read without a wait, so the update has to happen within the key press.
    QTest::keyClick(chinese, Qt::Key_Space);
    ASSERT_EQ(app().language(), QStringLiteral("zh"));
    EXPECT_EQ(page.shownRows().value(0), QStringLiteral("Email地址|m@example.com"));
    EXPECT_EQ(QApplication::focusWidget(), chinese);
    EXPECT_TRUE(chinese->isChecked());

    setUser(2, "v@example.com", "2999-01-02 03:04:05");
    m_ctrl->internetAdapter = NetworkAdapter(QStringLiteral("eth1"), QStringLiteral("10.0.0.7"));
    const QStringList rows = page.shownRows();
    // Five rows up to the network (email, user type, VIP expiry, language, network), then three
    // switches and the diagnostics. The assertion also guards the indexing below.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0], QStringLiteral("Email地址|v@example.com"));
    EXPECT_EQ(rows[2], ui::tr(QStringLiteral("VIP Expire Date")) + QStringLiteral("|2999-01-02 03:04"));
    EXPECT_EQ(rows[4], ui::tr(QStringLiteral("Local Network")) + QStringLiteral("|10.0.0.7\neth1"));
    EXPECT_EQ(QApplication::focusWidget(), chinese);
    // The same widgets throughout: none made, none deleted.
    EXPECT_EQ(page.findChildren<QWidget *>(), widgets);
}

TEST_F(SettingsPagesTest, TheSwitchesKeepTheirSettingsAndStartAtLoginWritesItsEntry)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // The login entry is written below this directory, so the test must set it before the first
    // click to keep away from the user's own configuration. The variable belongs to the whole
    // process and is removed at the end.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    SettingsPage &page = settingsPage();
    const auto box = [&page](const char *name) { return page.findChild<QCheckBox *>(QString::fromLatin1(name)); };
    ASSERT_TRUE(box("setting_notifications") && box("setting_startAtLogin") && box("setting_connectOnStart"));
    EXPECT_TRUE(box("setting_notifications")->isChecked());
    EXPECT_FALSE(box("setting_startAtLogin")->isChecked());
    EXPECT_FALSE(box("setting_connectOnStart")->isChecked());

    box("setting_notifications")->click();
    box("setting_connectOnStart")->click();
    box("setting_startAtLogin")->click();
    EXPECT_FALSE(app().notifications());
    EXPECT_TRUE(app().connectOnStart());
    // The getters above show the app's values; these read what was stored, which is what the next
    // start would see.
    EXPECT_EQ(app().preferences->read(prefs::notifications), false);
    EXPECT_EQ(app().preferences->read(prefs::connectOnStart), true);
    QFile entry(config.filePath(QStringLiteral("autostart/larkvale.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The newlines on both sides make this match a whole line, so nothing may follow --minimized.
    // The program path is quoted, which keeps a path with spaces in one piece.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() +
                              QStringLiteral("\" --minimized\n")))
        << text.toStdString();
    // The mask leaves just the read bits of group and others, and both must be off.
    EXPECT_EQ(entry.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(app().preferences->read(prefs::startAtLogin), true);

    box("setting_startAtLogin")->click();
    // exists() asks the file system again, so it sees the removal although entry was opened
    // before.
    EXPECT_FALSE(entry.exists());
    EXPECT_FALSE(app().startAtLogin());

    // Where the entry cannot be written the switch goes back and nothing is stored.
    QFile blocker(config.filePath(QStringLiteral("blocked")));
    // An ordinary file takes the place of the configuration directory. No autostart folder can be
    // made below a file, so writing the entry fails whatever the user's rights are.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    box("setting_startAtLogin")->click();
    // The click itself ticks the box, so finding it unticked shows that the page put it back after
    // the failed write.
    EXPECT_FALSE(box("setting_startAtLogin")->isChecked());
    EXPECT_FALSE(app().startAtLogin());
    EXPECT_EQ(app().preferences->read(prefs::startAtLogin), false);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsPagesTest, TheDiagnosticsExportWritesTheReportOrSaysItCouldNot)
{
    SettingsPage &page = settingsPage();
    ASSERT_NE(page.findChild<QPushButton *>(QStringLiteral("exportDiagnostics")), nullptr);
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.tar.gz"));
    EXPECT_TRUE(page.exportDiagnostics(report));
    EXPECT_GT(QFileInfo(report).size(), 0);
    // The folder "missing" does not exist, so the report can't be created there, and the export
    // has to answer false.
    EXPECT_FALSE(page.exportDiagnostics(dir.filePath(QStringLiteral("missing/report.tar.gz"))));
}

} // namespace larkvale

/*
 * Runs UpdateCtrl::checkUpdate against a local version service and checks when an upgrade dialog
 * appears, what it shows and what a click on it does. offer() sets the version the service answers
 * with, startCheck() launches the check and raises the caller's flag at its end, and the static
 * helpers read whichever dialog is on top. A check that opens a dialog ends only after that dialog
 * closes, so the tests wait for the dialog first, dismiss it, and then wait for the flag. Opened
 * addresses are collected in m_opened instead of reaching a browser.
 */
#include "app/config/platform_config.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/widget/upgrade_dialog.h"
#include "app/utils/url_utils.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/overlay_host.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/version_offer.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace larkvale {
namespace {

using localservice::LocalService;
using localservice::VersionOffer;

class UpdateCtrlTest : public test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        m_window = std::make_unique<QWidget>();
        m_window->resize(720, 700);
        m_window->show();
        ui::OverlayHost::setWindow(m_window.get());
        // The running version lives in a shared instance and a test may overwrite it, so it is set
        // again before each test.
        PlatformConfig::instance().versionName = QStringLiteral("1.2.0");
        PlatformConfig::instance().versionCode = QStringLiteral("12");
        m_opened.clear();
        UrlUtils::setLauncher([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
        // The default offer equals the running version, so a test that makes no offer of its own
        // starts with nothing newer available.
        offer(QStringLiteral("1.2.0"));
    }

    void TearDown() override
    {
        // The overlay host was given a plain pointer to the window, so it is detached before the
        // window is destroyed.
        ui::OverlayHost::setWindow(nullptr);
        m_window.reset();
        LocalServiceFixture::TearDown();
    }

    // Without a name the service leaves the field out of its answer altogether, which is a
    // different case from sending an empty one. The change is made under the service's lock.
    static void offer(std::optional<QString> name, QString message = {}, QString url = {})
    {
        s_service->withLock([&](LocalService &s) {
            auto &o = s.area<VersionOffer>();
            o.omitName = !name;
            o.versionName = name.value_or(QString()).toStdString();
            o.message = message.toStdString();
            o.url = url.toStdString();
            return 0;
        });
    }

    // Starts a check; `done` turns true when it has completed.
    void startCheck(UpdateCtrl &ctrl, bool &done)
    {
        done = false;
        // The window is the context object, so the callback is dropped if the window goes first.
        // `done` is captured by reference and must outlive the check.
        QCoro::connect(ctrl.checkUpdate(), m_window.get(), [&done] { done = true; });
    }

    // The controller as the screens set it up: it asks the upgrade dialog through its seam.
    static UpdateCtrl::Options withDialog() { return UpdateCtrl::Options{{}, &UpgradeDialog::show}; }

    static QWidget *dialog() { return ui::Dialogs::topContent(); }
    static QString text(const char *name)
    {
        auto *label = dialog() ? dialog()->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QPushButton *button(const char *name)
    {
        return dialog() ? dialog()->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<QWidget> m_window;
    QList<QUrl> m_opened;
};

TEST_F(UpdateCtrlTest, OffersOnlyStrictlyNewerVersions)
{
    struct Case {
        const char *running;
        std::optional<QString> offered;
        bool dialog;
    };
    // Missing parts count as zero, so 1.3 equals 1.3.0 and is not offered, while 1.3 against 1.2.0
    // is. A pre-release of the running version, a name that is no version and an absent name offer
    // nothing.
    const Case cases[] = {
        {"1.2.0", QStringLiteral("1.2.1"), true},  {"1.2.0", QStringLiteral("1.2.0"), false},
        {"1.2.0", QStringLiteral("1.1.9"), false}, {"1.2.0", QStringLiteral("1.2.0-beta"), false},
        {"1.2.0", QStringLiteral("1.3"), true},    {"1.3.0", QStringLiteral("1.3"), false},
        {"1.2.0", QStringLiteral("abc"), false},   {"1.2.0", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.running) + " vs " + c.offered.value_or(QStringLiteral("<absent>")).toStdString());
        PlatformConfig::instance().versionName = QString::fromLatin1(c.running);
        offer(c.offered, QStringLiteral("notes"), QStringLiteral("https://www.larkvale.example/dl"));
        UpdateCtrl ctrl(withDialog());
        ctrl.newVersion = true; // every check starts by clearing it
        bool done = false;
        startCheck(ctrl, done);
        // Either outcome ends the wait: without a newer version the check completes, with one it
        // is held up by the open dialog and `done` stays false.
        ASSERT_TRUE(test::spinUntil([&] { return done || ui::Dialogs::openCount() > 0; }));
        // The flag is already down while the dialog is still open, so it covers the request and
        // not the user's decision.
        EXPECT_FALSE(ctrl.checking());
        EXPECT_EQ(ctrl.newVersion, c.dialog);
        EXPECT_EQ(ui::Dialogs::openCount() > 0, c.dialog);
        if (c.dialog) {
            EXPECT_FALSE(done) << "the check waits for the dialog";
            EXPECT_EQ(text("upgradeNew"), QStringLiteral("New version : ") + *c.offered);
            QTest::mouseClick(button(UpgradeDialog::laterButtonName), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return done; }));
            EXPECT_EQ(ui::Dialogs::openCount(), 0);
        }
        // An address was on offer in each case, so the empty list shows that neither the dialog
        // nor "Later" opens it.
        EXPECT_TRUE(m_opened.isEmpty());
    }
}

TEST_F(UpdateCtrlTest, CheckingFlagIsObservableAndFailuresAreSilent)
{
    UpdateCtrl ctrl(withDialog());
    QObject watcher;
    QList<bool> seen;
    ctrl.checking.watch(&watcher, [&seen](const bool &v) { seen << v; });

    localservice::ScriptedAnswer held;
    // The gate holds the answer back until openGate(), which gives the test time to look at the
    // flag in the middle of a request.
    held.gate = "version-check-answer";
    s_service->scriptNext("versioncheck", held);
    bool done = false;
    startCheck(ctrl, done);
    // No event loop has run since startCheck(), so the flag must go up in the part of the check
    // that runs before its first wait.
    EXPECT_TRUE(ctrl.checking());
    ASSERT_TRUE(test::spinUntil([&] { return requestCount("versioncheck") == 1; }));
    EXPECT_TRUE(ctrl.checking());
    s_service->openGate("version-check-answer");
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    // The watcher hears changes only, not the initial false: one rise and one fall for the whole
    // check.
    EXPECT_EQ(seen, (QList<bool>{true, false}));

    // An envelope error and an HTTP failure end the check quietly.
    s_service->scriptNext("versioncheck", answer(200, {{"status", "fail"}, {"code", 500}, {"message", "down"}}));
    s_service->scriptNext("versioncheck", answer(502, "bad gateway"));
    for (int i = 0; i < 2; ++i) {
        startCheck(ctrl, done);
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_FALSE(ctrl.checking());
        EXPECT_FALSE(ctrl.newVersion);
        EXPECT_EQ(ui::Dialogs::openCount(), 0);
    }
    // The check asked the version service with a POST carrying the base parameters only.
    const auto reqs = s_service->requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.front().method, "POST");
    EXPECT_NE(reqs.front().target.find("/v1/?op=versioncheck&"), std::string::npos);
    // The parameters travel in the query, so the POST has an empty body.
    EXPECT_EQ(reqs.front().body, "");
}

TEST_F(UpdateCtrlTest, DialogShowsBothVersionsAndUpgradeOpensTheAddressKeepingTheDialog)
{
    offer(QStringLiteral("1.2.1"), QStringLiteral("Faster connects"),
          QStringLiteral("https://www.larkvale.example/dl"));
    UpdateCtrl ctrl(withDialog());
    bool done = false;
    startCheck(ctrl, done);
    ASSERT_TRUE(test::spinUntil([] { return ui::Dialogs::openCount() == 1; }));
    EXPECT_EQ(dialog()->objectName(), QString::fromLatin1(UpgradeDialog::dialogName));
    EXPECT_EQ(text("upgradeTitle"), QStringLiteral("Upgrade Tips"));
    EXPECT_EQ(text("upgradeCurrent"), QStringLiteral("Current version : 1.2.0"));
    EXPECT_EQ(text("upgradeNew"), QStringLiteral("New version : 1.2.1"));
    EXPECT_EQ(text("upgradeMessage"), QStringLiteral("Faster connects"));
    EXPECT_EQ(button(UpgradeDialog::laterButtonName)->text(), QStringLiteral("Later"));
    EXPECT_EQ(button(UpgradeDialog::upgradeButtonName)->text(), QStringLiteral("Upgrade"));

    QTest::mouseClick(button(UpgradeDialog::upgradeButtonName), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !m_opened.isEmpty(); }));
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.larkvale.example/dl"))}));
    // Gives a dialog that closes on "Upgrade" 50 ms to do so, since the count would still be 1
    // right after the click.
    test::spinFor(50);
    EXPECT_EQ(ui::Dialogs::openCount(), 1);
    EXPECT_FALSE(done);

    QTest::mouseClick(button(UpgradeDialog::laterButtonName), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    // Dismissing the dialog does not clear the flag; the newer version is still known.
    EXPECT_TRUE(ctrl.newVersion);
}

TEST_F(UpdateCtrlTest, UpgradeWithoutAWebAddressOpensNothingAndAClickOutsideCloses)
{
    // One address is empty and one is not a web address. The dialog must still show in both cases,
    // but "Upgrade" must not hand anything to the launcher.
    for (const QString &url : {QString(), QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(url.toStdString());
        offer(QStringLiteral("2.0.0"), QString(), url);
        UpdateCtrl ctrl(withDialog());
        bool done = false;
        startCheck(ctrl, done);
        ASSERT_TRUE(test::spinUntil([] { return ui::Dialogs::openCount() == 1; }));
        EXPECT_EQ(text("upgradeMessage"), QString());
        QTest::mouseClick(button(UpgradeDialog::upgradeButtonName), Qt::LeftButton);
        test::spinFor(50);
        EXPECT_TRUE(m_opened.isEmpty());
        EXPECT_EQ(ui::Dialogs::openCount(), 1);

        // The dialog's parent is the overlay around it, and the point (3, 3) lies in the overlay's
        // corner, outside the dialog.
        QTest::mouseClick(dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
        EXPECT_EQ(ui::Dialogs::openCount(), 0);
    }
}

} // namespace
} // namespace larkvale

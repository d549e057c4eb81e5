// The account dialogs and the upgrade prompt as real widgets, against the local service.

#include "app/api/http/account_helper.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/delete_account_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/account/delete_account_dialog.h"
#include "app/ui/desktop/account/login_dialog.h"
#include "app/ui/desktop/account/register_dialog.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/format/locale_string.h"
#include "app/utils/url_utils.h"
#include "platform/state/service_registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loading.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/translator.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tests/common/english_window.h"
#include "tests/common/host_plugin_side.h"
#include "tools/local-service/local_service.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::runTask;
using larkvale::test::spinUntil;
namespace localservice = larkvale::localservice;

namespace {

QString tr(const char *key)
{
    return ui::tr(QString::fromLatin1(key));
}

// Null when no dialog is open or the top one has another type, so it can serve as a wait condition
// while one dialog replaces another.
template<typename T> T *topDialog()
{
    return qobject_cast<T *>(ui::Dialogs::topContent());
}

// The object name belongs to the FormField and not to the line edit inside it, so the lookup goes
// through the field.
QLineEdit *edit(QWidget *dialog, const char *fieldName)
{
    auto *field = dialog->findChild<FormField *>(QString::fromLatin1(fieldName));
    return field ? field->edit() : nullptr;
}

QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Starts each test as a guest with its own data directory and an in-memory credential store, so
// what one test signs up or remembers cannot reach the next. Dialogs open over m_window, requests
// go to the local service, and opened addresses are collected in m_opened.
class AccountDialogsTest : public larkvale::test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        test::showEnglishWindow(m_window);
        // The tests read a message's kind and text while it is showing, so 300 ms must stay longer
        // than the polling of their waits, yet it keeps the runs short.
        ui::Loading::setNotificationDuration(300);
        m_vpnApi = std::make_unique<VpnApi>(&test::hostPluginSide().pair.app());
        AppService::Options options;
        options.dataDir = m_data.path();
        options.systemLocale = QLocale(QLocale::English);
        options.credentials = std::make_shared<MemoryCredentialStore>();
        // The registry takes ownership and hands back a plain pointer, so m_app must not be
        // deleted here.
        m_app = state::ServiceRegistry::put(std::make_unique<AppService>(m_vpnApi.get(), options));
        runTask(m_app->init());
        // The session is established after init() has finished. A type of 0 is a guest; -1 stands
        // for a session without a type, so a missing value cannot pass as a guest.
        ASSERT_TRUE(runTask(m_app->checkLoginKey()));
        ASSERT_EQ(m_app->session().user_type.value_or(-1), 0) << "starts as a guest";
        UrlUtils::setLauncher([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    void TearDown() override
    {
        // The window is a member and outlives TearDown, so the overlay host lets go of it while it
        // still exists.
        ui::OverlayHost::setWindow(nullptr);
        LocalServiceFixture::TearDown();
    }

    // Counts by the "op" query parameter and the method together. A request without that parameter
    // gives a null name and counts as nothing.
    int requestsOf(const std::string &op, const std::string &method) const
    {
        int n = 0;
        for (const auto &r : s_service->requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            n += name && *name == op && r.method == method ? 1 : 0;
        }
        return n;
    }

    // Submits a form by typing into its fields and pressing Enter in the last one.
    static void type(QLineEdit *field, const QString &text)
    {
        // keyClicks inserts at the cursor, so a field that was filled in beforehand would
        // otherwise keep its old text in front of the new.
        field->clear();
        QTest::keyClicks(field, text);
    }

    QWidget m_window;
    QTemporaryDir m_data;
    std::unique_ptr<VpnApi> m_vpnApi;
    // Owned by the service registry.
    AppService *m_app = nullptr;
    QList<QUrl> m_opened;
};

} // namespace

// Follows one account through its whole life: sign-up, the filled-in login dialog, deletion, and a
// login dialog that is empty again. The steps build on each other, so their order matters.
TEST_F(AccountDialogsTest, SignUpIsRememberedForTheNextLoginAndDeletionForgetsIt)
{
    // The returned task is kept while the dialogs are used and is run to its end once they are
    // gone, so no part of this visit is left over for the next one.
    auto login = LoginDialog::show();
    ASSERT_TRUE(spinUntil([] { return topDialog<LoginDialog>() != nullptr; }));
    LoginDialog *dialog = topDialog<LoginDialog>();
    EXPECT_EQ(edit(dialog, LoginDialog::emailName)->text(), QString());
    EXPECT_EQ(edit(dialog, LoginDialog::passwordName)->echoMode(), QLineEdit::Password);

    // "Sign Up" closes the login dialog before the sign-up dialog opens.
    button(dialog, LoginDialog::signUpButtonName)->click();
    ASSERT_TRUE(spinUntil([] { return topDialog<RegisterDialog>() != nullptr; }));
    // A count of one shows that the login dialog is gone and not merely covered.
    EXPECT_EQ(ui::Dialogs::openCount(), 1);
    auto *signUp = topDialog<RegisterDialog>();
    type(edit(signUp, RegisterDialog::emailName), QStringLiteral("new.member@example.com"));
    type(edit(signUp, RegisterDialog::passwordName), QStringLiteral("s3cret!"));
    QTest::keyClick(edit(signUp, RegisterDialog::passwordName), Qt::Key_Return);
    // Checked without a turn of the event loop, so the busy message must already stand when the
    // key press returns.
    EXPECT_EQ(ui::Loading::kind(), ui::Loading::Kind::Busy);
    EXPECT_EQ(ui::Loading::text(), tr("Sign Up..."));
    ASSERT_TRUE(spinUntil([] { return ui::Loading::kind() == ui::Loading::Kind::Info; }));
    EXPECT_EQ(ui::Loading::text(), tr("Sign Up success"));
    // The member view comes while the dialog is still up; the dialog goes a second later.
    EXPECT_EQ(m_app->session().email.value_or(QString()), QStringLiteral("new.member@example.com"));
    EXPECT_EQ(ui::Dialogs::openCount(), 1);
    // The dialog stays up for about a second after success, so this wait is given 3000 ms.
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }, 3000));
    EXPECT_EQ(requestsOf("signup", "POST"), 1);
    runTask(std::move(login));

    // The next login dialog is filled in with what was signed up.
    auto again = LoginDialog::show();
    ASSERT_TRUE(spinUntil([] { return topDialog<LoginDialog>() != nullptr; }));
    dialog = topDialog<LoginDialog>();
    EXPECT_EQ(edit(dialog, LoginDialog::emailName)->text(), QStringLiteral("new.member@example.com"));
    EXPECT_EQ(edit(dialog, LoginDialog::passwordName)->text(), QStringLiteral("s3cret!"));
    // Closing the dialog from outside is what lets its task finish in the next line.
    ui::Dialogs::close(dialog);
    runTask(std::move(again));

    // Deletion: an empty password is refused in the dialog, nothing is sent.
    auto deletion = DeleteAccountDlg::show();
    // The dialog opens before its notice is ready, so the wait is for the visible label and not
    // for the dialog alone. The null check covers the time before the dialog exists.
    ASSERT_TRUE(spinUntil([] {
        auto *d = topDialog<DeleteAccountDlg>();
        return d && d->findChild<QLabel *>(QString::fromLatin1(DeleteAccountDlg::noticeName))->isVisible();
    }));
    auto *del = topDialog<DeleteAccountDlg>();
    EXPECT_TRUE(del->findChild<QLabel *>(QString::fromLatin1(DeleteAccountDlg::noticeName))
                    ->text()
                    .startsWith(QStringLiteral("Deleting your account")));
    EXPECT_EQ(del->findChild<QLabel *>(QString::fromLatin1(DeleteAccountDlg::emailName))->text(),
              QStringLiteral("new.member@example.com"));
    button(del, DeleteAccountDlg::deleteButtonName)->click();
    // The refusal is set on the field during the click itself; the two checks after it show that
    // neither a busy message nor a request followed.
    EXPECT_EQ(del->findChild<FormField *>(QString::fromLatin1(DeleteAccountDlg::passwordName))->error(),
              tr("Password can't be empty"));
    EXPECT_EQ(ui::Loading::kind(), ui::Loading::Kind::None);
    EXPECT_EQ(requestsOf("accountdelete", "POST"), 0);

    type(edit(del, DeleteAccountDlg::passwordName), QStringLiteral("s3cret!"));
    button(del, DeleteAccountDlg::deleteButtonName)->click();
    EXPECT_EQ(ui::Loading::text(), tr("Delete..."));
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }, 4000));
    runTask(std::move(deletion));
    EXPECT_EQ(requestsOf("accountdelete", "POST"), 1);
    EXPECT_EQ(m_app->session().user_type.value_or(-1), 0) << "back to a guest";
    // The deletion controller is registered only for the dialog's use and must be gone with it, or
    // the next deletion would find the old one.
    EXPECT_FALSE(state::ServiceRegistry::isRegistered<DeleteAccountCtrl>());

    auto afterDeletion = LoginDialog::show();
    ASSERT_TRUE(spinUntil([] { return topDialog<LoginDialog>() != nullptr; }));
    dialog = topDialog<LoginDialog>();
    // Both fields were filled in for this account before the deletion, so empty ones show that the
    // stored login was removed along with it.
    EXPECT_EQ(edit(dialog, LoginDialog::emailName)->text(), QString());
    EXPECT_EQ(edit(dialog, LoginDialog::passwordName)->text(), QString());
    ui::Dialogs::close(dialog);
    runTask(std::move(afterDeletion));
}

// An empty form is not stopped in the dialog here, unlike the empty password on deletion: the
// request goes out and the service's own message is shown. The test also covers what a screen
// reader reads and the order of the Tab key.
TEST_F(AccountDialogsTest, EmptyLoginIsSentAndTheServiceMessageShowsWhileTheDialogStays)
{
    auto login = LoginDialog::show();
    ASSERT_TRUE(spinUntil([] { return topDialog<LoginDialog>() != nullptr; }));
    LoginDialog *dialog = topDialog<LoginDialog>();

    // Each field is named by its label, as a screen reader reads it, also while the label itself is hidden.
    for (const char *name : {LoginDialog::emailName, LoginDialog::passwordName}) {
        auto *field = dialog->findChild<FormField *>(QString::fromLatin1(name));
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(field->edit());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), field->findChild<QLabel *>(QStringLiteral("fieldLabel"))->text());
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty());
        // Its icon is a picture: nothing to press, no stop for the keyboard.
        const QList<QAbstractButton *> icons = field->edit()->findChildren<QAbstractButton *>();
        ASSERT_EQ(icons.size(), 1);
        QAccessibleInterface *icon = QAccessible::queryAccessibleInterface(icons.front());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->role(), QAccessible::Graphic);
        EXPECT_FALSE(icon->state().focusable);
        EXPECT_EQ(icons.front()->focusPolicy(), Qt::NoFocus);
    }

    // Keyboard only, in the order of the layout: e-mail, password, "Sign Up" at the left, "Log In" at the right.
    m_window.activateWindow();
    // focusWidget() is null in an application without an active window, which is why the window is
    // activated before the focus is set.
    edit(dialog, LoginDialog::emailName)->setFocus();
    QList<QWidget *> order;
    for (int i = 0; i < 3; ++i) {
        // Each press goes to the widget that the press before it reached, so three presses
        // starting in the e-mail field walk through the next three stops.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    EXPECT_EQ(order,
              (QList<QWidget *>{edit(dialog, LoginDialog::passwordName), button(dialog, LoginDialog::signUpButtonName),
                                button(dialog, LoginDialog::loginButtonName)}));

    QTest::keyClick(edit(dialog, LoginDialog::passwordName), Qt::Key_Return);
    QTest::keyClick(edit(dialog, LoginDialog::passwordName), Qt::Key_Return); // ignored while busy
    EXPECT_EQ(ui::Loading::text(), tr("Login..."));
    ASSERT_TRUE(spinUntil([] { return ui::Loading::kind() == ui::Loading::Kind::Error; }));
    EXPECT_EQ(ui::Loading::text(), QStringLiteral("Incorrect email or password"));
    // Return was pressed twice, so a count of one shows that the second press did not send another
    // login.
    EXPECT_EQ(requestsOf("login", "POST"), 1);
    const std::string body = s_service->requests().back().body;
    // The ampersand right after the equals sign proves that the field was sent with an empty value
    // and not left out.
    EXPECT_NE(body.find("email=&"), std::string::npos) << body;
    EXPECT_EQ(topDialog<LoginDialog>(), dialog) << "the dialog stays for another try";
    EXPECT_EQ(m_app->session().user_type.value_or(-1), 0);
    ui::Dialogs::close(dialog);
    runTask(std::move(login));
}

TEST_F(AccountDialogsTest, DeletionNoticeFailureShowsTheErrorViewAndRetryRecovers)
{
    // Points the client at a port where nothing listens, so fetching the notice fails at the
    // connection.
    api::MyHttpoverrides::install(makeOverrides(options(true, test::closedPort())));
    auto deletion = DeleteAccountDlg::show();
    ASSERT_TRUE(spinUntil([] {
        auto *d = topDialog<DeleteAccountDlg>();
        // The error view is searched for only once the dialog exists, and it counts only when
        // visible, since it may be there but hidden.
        auto *error = d ? d->findChild<CustomErrorWidget *>() : nullptr;
        return error && error->isVisible();
    }));
    // The working connection must be back before "Retry" is clicked, or the second attempt would
    // fail like the first.
    api::MyHttpoverrides::install(makeOverrides());
    auto *del = topDialog<DeleteAccountDlg>();
    auto *retry = del->findChild<CustomErrorWidget *>()->findChild<QPushButton *>();
    ASSERT_TRUE(retry);
    retry->click();
    // The wait looks in the same dialog object, so the retry has to replace the error view in
    // place and not reopen the dialog.
    ASSERT_TRUE(spinUntil(
        [del] { return del->findChild<QLabel *>(QString::fromLatin1(DeleteAccountDlg::noticeName))->isVisible(); }));
    ui::Dialogs::close(del);
    runTask(std::move(deletion));
}

// The same button leads to two places, depending on the session's user type: 0 goes to the login
// dialog, 1 to the pay page with the e-mail in its address.
TEST_F(AccountDialogsTest, UpgradeVipSendsMembersToThePayPageAndGuestsToTheLogin)
{
    // A guest: the login dialog, never the browser.
    auto prompt = UpgradeVip::showTipsDialog(tr("upgrade_vip_tips"));
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::topContent() != nullptr; }));
    EXPECT_EQ(ui::Dialogs::topContent()->objectName(), QString::fromLatin1(UpgradeVip::dialogName));
    button(ui::Dialogs::topContent(), UpgradeVip::upgradeButtonName)->click();
    ASSERT_TRUE(spinUntil([] { return topDialog<LoginDialog>() != nullptr; }));
    EXPECT_TRUE(m_opened.isEmpty());
    // The login dialog is closed before the prompt's task is run to its end, so the member's part
    // starts with nothing open.
    ui::Dialogs::close(ui::Dialogs::topContent());
    runTask(std::move(prompt));

    // A member whose address has a plus sign: it arrives as itself.
    api::Session member = m_app->session();
    // The session is a copy, so the changes count only once setSession() puts it back. This makes
    // a member without a real login.
    member.user_type = 1;
    member.email = QStringLiteral("a+b@example.com");
    m_app->setSession(member);
    auto memberPrompt = UpgradeVip::showTipsDialog(QStringLiteral("This node requires VIP permissions."));
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::topContent() != nullptr; }));
    button(ui::Dialogs::topContent(), UpgradeVip::upgradeButtonName)->click();
    runTask(std::move(memberPrompt));
    ASSERT_EQ(m_opened.size(), 1);
    // The plus becomes %2B, because a bare plus in a query is commonly read as a space: a+b would
    // arrive as "a b".
    EXPECT_EQ(m_opened[0].toEncoded(),
              QByteArray("https://www.larkvale.example/product/pay.php?user_email=a%2Bb%40example.com"));
    EXPECT_EQ(ui::Dialogs::openCount(), 0);

    // "Cancel" only closes.
    auto cancelled = UpgradeVip::showTipsDialog(QStringLiteral("x"));
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::topContent() != nullptr; }));
    button(ui::Dialogs::topContent(), UpgradeVip::cancelButtonName)->click();
    runTask(std::move(cancelled));
    // Still the one address from the member's part, so "Cancel" added none.
    EXPECT_EQ(m_opened.size(), 1);

    // Letters, digits and - _ . ~ stay as they are. Everything else is encoded from its UTF-8
    // bytes, so ü becomes %C3%BC, and & and = become %26 and %3D, which keeps them from splitting
    // the query.
    const std::pair<const char *, const char *> encodings[] = {
        {"", ""}, {"plain-user_1.x~@example.com", "plain-user_1.x~%40example.com"}, {"ü x&y=z", "%C3%BC%20x%26y%3Dz"}};
    for (const auto &[email, encoded] : encodings)
        EXPECT_TRUE(
            UpgradeVip::payPageUrl(QString::fromUtf8(email)).toEncoded().endsWith(QByteArray("?user_email=") + encoded))
            << email;
}

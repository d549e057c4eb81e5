// The help and about pages and the first-run agreement as real widgets, against the local service.

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/about/about_page.h"
#include "app/ui/desktop/help/help_page.h"
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/widget/agreement_dialog.h"
#include "app/utils/url_utils.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/state/service_registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/ring_spinner.h"
#include "platform/ui/translator.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tests/common/english_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::runTask;
using larkvale::test::spinUntil;

namespace {

// The deployment setting the test binary runs with (see CMakeLists.txt).
const QString kSite = QStringLiteral("https://maker.test:8443");

// Null when no child has both this name and this type.
template<typename T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A point on the n-th link (from 0) of a text browser, scrolled into view, in viewport coordinates.
QPoint linkPoint(QTextBrowser *body, int n)
{
    // Starts at -1 because it is raised before it is compared, which gives the first link the
    // number 0.
    int seen = -1;
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            // The order of the two conditions matters: plain text ends the test at once, so only
            // links are counted. For n = 1 the first link makes `seen` 0 and is passed over, the
            // second makes it 1 and is taken.
            if (!piece.charFormat().isAnchor() || ++seen != n)
                continue;
            QTextCursor cursor(body->document());
            // Just inside the name's first letter: a long name may wrap, its first letter never leaves the line.
            cursor.setPosition(piece.position() + 1);
            // The text is scrolled before the position is read, because cursorRect() is relative
            // to the viewport and would be out of date after scrolling.
            body->setTextCursor(cursor);
            body->ensureCursorVisible();
            // Two pixels beside the cursor line, so that the click lands on a letter and not on
            // the boundary between two.
            return body->cursorRect(cursor).center() + QPoint(2, 0);
        }
    }
    // Marks the test as failed but lets it go on, so the caller still gets a point to click.
    ADD_FAILURE() << "no link " << n;
    return {};
}

// Sets up an application service on an empty data directory, with a channel handler playing the
// native host and a launcher playing the browser. Calls to the host are collected in m_calls and
// opened addresses in m_opened, where the tests look for the effect of their clicks.
class HelpPagesTest : public test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        test::showEnglishWindow(m_window);
        // Each call is answered with success, so no caller is left waiting for the host.
        m_native.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            const engine::EncodableValue *back = call.arguments().find("back");
            // The "back" argument is added to the entry only when the call has one, so an exit
            // request is noted as "exit_app back=false" and a call without it by its bare name.
            m_calls << QString::fromStdString(call.method()) +
                           (back ? QStringLiteral(" back=") + QString::fromStdString(back->toDebugString())
                                 : QString());
            r->success(
                engine::EncodableValue(std::string(call.method() == "get_time_zone" ? "Asia/Shanghai" : "closed")));
        });
        AppService::Options o;
        // The directory is new for each test, so the first run has not been recorded yet and the
        // agreement still counts as open.
        o.dataDir = m_data.path();
        o.systemLocale = QLocale(QLocale::English);
        o.credentials = std::make_shared<MemoryCredentialStore>();
        m_app = state::ServiceRegistry::put(std::make_unique<AppService>(&m_vpnApi, o));
        runTask(m_app->init());
        UrlUtils::setLauncher([this](const QUrl &url) {
            m_opened << url.toString();
            return true;
        });
    }

    void TearDown() override
    {
        // Done while the window member still exists, so the overlay host never holds a destroyed
        // window.
        ui::OverlayHost::setWindow(nullptr);
        LocalServiceFixture::TearDown();
    }

    // Counts requests by their "op" parameter whatever the method; those without the parameter are
    // passed over.
    int requests(const std::string &op) const
    {
        int n = 0;
        for (const auto &r : s_service->requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            n += name && *name == op ? 1 : 0;
        }
        return n;
    }

    // Wraps a list in the envelope of a successful answer. An empty array is a success too, which
    // is how the empty view is reached.
    static localservice::ScriptedAnswer articles(localservice::Json list)
    {
        return answer(200,
                      localservice::Json{{"status", "success"}, {"code", 0}, {"message", "success"}, {"data", list}});
    }

    // Opens what `click` clicks and returns the address handed to the launcher ("" when none was).
    QString openedBy(const std::function<void()> &click)
    {
        // Cleared first, so an address left by an earlier click cannot be taken for this one's.
        m_opened.clear();
        click();
        // The result is not checked here: after a second without an address the function returns
        // an empty string, and the caller's comparison fails with it.
        spinUntil([this] { return !m_opened.isEmpty(); }, 1000);
        return m_opened.isEmpty() ? QString() : m_opened.last();
    }

    QWidget m_window;
    // Must stay above the channel and the VpnApi, as members are built in this order and both take
    // one side of this pair.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    VpnApi m_vpnApi{&m_pair.app()};
    QTemporaryDir m_data;
    // Owned by the service registry.
    AppService *m_app = nullptr;
    QStringList m_calls;
    QStringList m_opened;
};

} // namespace

TEST_F(HelpPagesTest, AgreementLinksOpenTheDocumentsOfTheCurrentLanguageOnTheMakersSite)
{
    // The task is not run to its end, since the dialog is meant to stay open while its links are
    // clicked.
    auto shown = AgreementDialog::show(m_app, &m_vpnApi);
    ASSERT_TRUE(spinUntil([] { return qobject_cast<AgreementDialog *>(ui::Dialogs::topContent()); }));
    auto *dialog = qobject_cast<AgreementDialog *>(ui::Dialogs::topContent());
    auto *body = child<QTextBrowser>(dialog, AgreementDialog::bodyName);
    ASSERT_NE(body, nullptr);

    struct Case {
        const char *language;
        int link;
        const char *path;
    };
    // Links 0 and 2 lead to the agreement, 1 and 3 to the privacy document. English files carry
    // the ending "_en" and Chinese ones have none, so link 1 opens privacy_en.html and then
    // privacy.html.
    const Case cases[] = {
        {"en", 1, "/user_files/privacy_en.html"},   {"en", 0, "/user_files/agreement_en.html"},
        {"en", 2, "/user_files/agreement_en.html"}, {"en", 3, "/user_files/privacy_en.html"},
        {"zh", 1, "/user_files/privacy.html"},      {"zh", 0, "/user_files/agreement.html"},
    };
    for (const Case &c : cases) {
        // The language changes under the open dialog, so its text has to follow without being
        // opened again.
        if (m_app->language() != QLatin1String(c.language))
            m_app->updateLanguage(QString::fromLatin1(c.language));
        // Worked out anew for each case, because another language moves the links and an earlier
        // case may have scrolled the text.
        const QPoint at = linkPoint(body, c.link);
        // The viewport takes the mouse events of a text browser, and the point is given in its
        // coordinates.
        const QString opened = openedBy([&] { QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, at); });
        EXPECT_EQ(opened, kSite + QString::fromLatin1(c.path)) << c.language << " link " << c.link;
    }
    // The names stay in their brackets; the text between them is the text's own, not markup.
    EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("《隐私政策》")));
    EXPECT_EQ(ui::Dialogs::openCount(), 1);
}

TEST_F(HelpPagesTest, AgreementStaysUntilAgreedAndDisagreeAsksTheHostToExit)
{
    // The rest of the test shows this flag changing, so it has to be true to begin with.
    ASSERT_TRUE(m_app->firstRun());
    auto shown = AgreementDialog::show(m_app, &m_vpnApi);
    ASSERT_TRUE(spinUntil([] { return qobject_cast<AgreementDialog *>(ui::Dialogs::topContent()); }));
    QWidget *dialog = ui::Dialogs::topContent();
    QWidget *overlay = dialog->parentWidget();

    // Neither a click beside it nor Escape closes it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Lets work queued by the click and the key run, so that a dialog closing with a delay would
    // be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::Dialogs::topContent(), dialog);

    QTest::mouseClick(child<QPushButton>(dialog, AgreementDialog::disagreeButtonName), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return m_calls.contains(QStringLiteral("exit_app back=false")); }, 1500))
        << m_calls.join(u',').toStdString();
    // The host has only answered the request here, so the program is still running, the dialog is
    // still in place and the first run is still open.
    EXPECT_EQ(ui::Dialogs::topContent(), dialog);
    EXPECT_TRUE(m_app->firstRun());

    QTest::mouseClick(child<QPushButton>(dialog, AgreementDialog::agreeButtonName), Qt::LeftButton);
    // Agreeing is what ends the dialog's task. The limit of 1500 ms turns a dialog that stays open
    // into a failure instead of a hang.
    EXPECT_NO_THROW(runTask(std::move(shown), 1500));
    EXPECT_EQ(ui::Dialogs::openCount(), 0);
    EXPECT_FALSE(m_app->firstRun());
    // Stored, not only remembered: a new store over the same files reads it.
    AppService again(&m_vpnApi,
                     AppService::Options{
                         m_data.path(), QLocale(QLocale::English), std::make_shared<MemoryCredentialStore>(), {}, {}});
    runTask(again.init());
    EXPECT_FALSE(again.firstRun());
}

TEST_F(HelpPagesTest, AboutUpdateLineFollowsTheCheckAndButtonsOpenTheDocuments)
{
    // The second option is where an upgrade dialog would be passed in; it is left empty, so the
    // page is tried on its own.
    UpdateCtrl update(UpdateCtrl::Options{m_data.path(), {}});
    AboutPage page(m_app, &update);
    page.resize(550, 444);
    // isVisible() is true only when the parents are shown too, so without this each visibility
    // check would give false.
    page.show();
    auto *spinner = child<ui::RingSpinner>(&page, AboutPage::updateSpinnerName);
    auto *check = child<QPushButton>(&page, AboutPage::updateButtonName);
    ASSERT_TRUE(spinner && check);

    struct Step {
        bool newVersion;
        bool checking;
        bool spinnerShown;
        bool buttonShown;
    };
    // The spinner follows `checking`, and the button needs a newer version and no check in
    // progress. With both flags true only the spinner shows; with a newer version alone only the
    // button does.
    const Step steps[] = {
        {false, false, false, false}, // no newer version known
        {false, true, true, false},   {true, false, false, true},
        {true, true, true, false},    {false, false, false, false},
    };
    for (const Step &s : steps) {
        // Set before `checking`, because it is the change of `checking` that makes the page look
        // at both flags.
        update.newVersion = s.newVersion;
        update.checking = s.checking;
        EXPECT_EQ(spinner->isVisible(), s.spinnerShown) << s.newVersion << s.checking;
        EXPECT_EQ(check->isVisible(), s.buttonShown) << s.newVersion << s.checking;
    }

    // "Check for updates" asks the service again, with the spinner in its place meanwhile.
    update.newVersion = true;
    // `checking` is already false, so setting it again would be no change. refresh() tells the
    // watchers anyway, and the page picks up the new newVersion.
    update.checking.refresh();
    ASSERT_TRUE(check->isVisible());
    QTest::mouseClick(check, Qt::LeftButton);
    // Looked at right after the click, before the answer can be handled, so the swap must happen
    // within the click itself.
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(check->isVisible());
    ASSERT_TRUE(spinUntil([&] { return !update.checking(); }, 1500));
    // The only request comes from the click; showing the page and setting the flags by hand sent
    // none.
    EXPECT_EQ(requests("versioncheck"), 1);

    struct Doc {
        const char *button;
        const char *language;
        const char *address;
    };
    // The disclaimer is opened in both languages to show that the address is chosen at the click
    // and not when the page is built.
    const Doc docs[] = {
        {AboutPage::agreementButtonName, "en", "/user_files/agreement_en.html"},
        {AboutPage::privacyButtonName, "en", "/user_files/privacy_en.html"},
        {AboutPage::disclaimerButtonName, "en", "/user_files/disclaimer_en.html"},
        {AboutPage::disclaimerButtonName, "zh", "/user_files/disclaimer.html"},
        {AboutPage::makerSiteName, "zh", "/"},
    };
    for (const Doc &d : docs) {
        if (m_app->language() != QLatin1String(d.language))
            m_app->updateLanguage(QString::fromLatin1(d.language));
        auto *button = child<QPushButton>(&page, d.button);
        ASSERT_NE(button, nullptr) << d.button;
        EXPECT_EQ(openedBy([&] { QTest::mouseClick(button, Qt::LeftButton); }), kSite + QString::fromLatin1(d.address))
            << d.button;
    }
    // The last cases left the language at Chinese, so the button has been renamed on the open
    // page, while the product name is the same as in English.
    EXPECT_EQ(child<QPushButton>(&page, AboutPage::disclaimerButtonName)->text(), QStringLiteral("免责声明"));
    EXPECT_EQ(child<QLabel>(&page, AboutPage::productName)->text(), QStringLiteral("Lark Vale (Windows)"));
}

TEST_F(HelpPagesTest, HelpListShowsEveryArticleInOrderAsPlainText)
{
    // Scripted before the controller exists, so that the first fetch is sure to get this answer.
    // The tags and the line break are there to be shown exactly as written.
    s_service->scriptNext("article", articles({{{"title", "<b>First</b>"}, {"detail", "Line one\nLine <i>two</i>"}},
                                               {{"title", "Second"}, {"detail", "Only line"}},
                                               {{"title", "Third"}, {"detail", "Last"}}}));
    HelpCtrl *help = state::ServiceRegistry::put(std::make_unique<HelpCtrl>(m_app));
    HelpPage page(help);
    page.resize(550, 444);
    page.show();
    // No event loop has run yet, so the answer cannot have arrived and the loading view must be
    // showing.
    EXPECT_NE(qobject_cast<CustomLoadingWidget *>(page.current()), nullptr);
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess(); }, 1500));
    EXPECT_EQ(page.current()->objectName(), QString::fromLatin1(HelpPage::listName));
    EXPECT_EQ(page.current()->accessibleName(), QStringLiteral("Help"));

    const QStringList titles{QStringLiteral("<b>First</b>"), QStringLiteral("Second"), QStringLiteral("Third")};
    const QStringList details{QStringLiteral("Line one\nLine <i>two</i>"), QStringLiteral("Only line"),
                              QStringLiteral("Last")};
    // Below zero, so the first title passes the comparison even at the very top of the page.
    int previousY = -1;
    for (int i = 0; i < titles.size(); ++i) {
        // The labels are named with their position in the list, counted from 0.
        auto *title = page.findChild<QLabel *>(QString::fromLatin1(HelpPage::titleName) + QString::number(i));
        auto *detail = page.findChild<QLabel *>(QString::fromLatin1(HelpPage::detailName) + QString::number(i));
        ASSERT_TRUE(title && detail) << i;
        EXPECT_EQ(title->text(), titles[i]);
        EXPECT_EQ(detail->text(), details[i]);
        // With automatic detection a label would take "<b>First</b>" for markup and show it in
        // bold without the tags.
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(detail->textFormat(), Qt::PlainText);
        EXPECT_TRUE(title->isVisible() && detail->isVisible());
        // Each detail sits under its title, and each article under the one before.
        const int titleY = title->mapTo(&page, QPoint()).y();
        // Positions are mapped to the page, since coordinates relative to different parents could
        // not be compared.
        EXPECT_GT(detail->mapTo(&page, QPoint()).y(), titleY);
        EXPECT_GT(titleY, previousY);
        previousY = titleY;
    }

    // A shorter list after a reload shows only its own articles.
    s_service->scriptNext("article", articles({{{"title", "Only"}, {"detail", "One"}}}));
    help->queryHelpList(true);
    ASSERT_TRUE(spinUntil([&] { return help->state().isSuccess(); }, 1500));
    EXPECT_EQ(page.findChild<QLabel *>(QString::fromLatin1(HelpPage::titleName) + u'0')->text(),
              QStringLiteral("Only"));
    // The label is still found but hidden: rows from the longer list are kept, so a leftover one
    // is recognised by its visibility and not by its absence.
    EXPECT_FALSE(page.findChild<QLabel *>(QString::fromLatin1(HelpPage::titleName) + u'1')->isVisible());
}

// Takes one page through the empty view, the error view and the list, each time by a new fetch, so
// each view has to replace the one before it.
TEST_F(HelpPagesTest, HelpEmptyAndErrorViewsAndRetryFetchesAgain)
{
    s_service->scriptNext("article", articles(localservice::Json::array()));
    HelpCtrl *help = state::ServiceRegistry::put(std::make_unique<HelpCtrl>(m_app));
    HelpPage page(help);
    page.resize(550, 444);
    page.show();
    // The empty view is a widget type of its own, which tells it apart from a list that has no
    // rows.
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<CustomEmptyWidget *>(page.current()) != nullptr; }, 1500));

    localservice::ScriptedAnswer down;
    down.status = 500;
    // The body is plain text and not an envelope, so the page has to show its own wording for the
    // failure.
    down.body = "down";
    s_service->scriptNext("article", down);
    help->queryHelpList(true);
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<CustomErrorWidget *>(page.current()) != nullptr; }, 1500));
    EXPECT_EQ(child<QLabel>(page.current(), "errorText")->text(), QStringLiteral("Request Error"));
    // One fetch from the start and one from the reload: the failed request was not repeated by
    // itself.
    EXPECT_EQ(requests("article"), 2);

    // "Retry" fetches again, and the service's own list shows.
    QTest::mouseClick(child<QPushButton>(page.current(), "retryButton"), Qt::LeftButton);
    // Both scripted answers are used up, so the retry gets the service's regular article list.
    ASSERT_TRUE(spinUntil([&] { return page.current()->objectName() == QLatin1String(HelpPage::listName); }, 1500));
    EXPECT_EQ(requests("article"), 3);
    EXPECT_EQ(page.findChild<QLabel *>(QString::fromLatin1(HelpPage::titleName) + u'0')->text(),
              QStringLiteral("How do I connect?"));
}

// The link page as real widgets over a real link controller: button, tips strip, settings, traffic panel and the
// node list overlay.

#include "app/api/vpn/speed_test.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/desktop/link/navigation_button.h"
#include "app/ui/desktop/link/traffic_stat_chart.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/format/note_convert.h"
#include "app/ui/widget/link_button.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/snackbar.h"
#include "tests/app/ui/controller/link/link_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

namespace larkvale {
namespace {

using test::runTask;
using test::spinUntil;
using Content = LinkButton::Content;

// The name assistive technology reads for a widget.
QString spokenName(QWidget *w)
{
    // Qt returns null for a widget it has no accessible interface for. The marker text makes that
    // case stand out in a failed comparison, where an empty string would look like a missing name.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<not exposed>");
}

// The page runs over the real controllers, with a scripted host behind the method channel that
// notes the name of each call before answering it. The node list is replaced by a small list view
// and the clock by a number, so a test decides what the host says and what time it is. A test
// calls makePage first, since the controllers are made there.
class LinkPageTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        LocaleString().install();
        // The translator is one shared instance, so a language set by an earlier test would still
        // be in force. The expected texts are English unless a test switches.
        ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_native.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            const QString method = QString::fromStdString(call.method());
            m_calls.append(method);
            if (method == QLatin1String("get_time_zone"))
                r->success(engine::EncodableValue(std::string("Asia/Shanghai")));
            else if (method == QLatin1String("status"))
                r->success(engine::EncodableValue(std::string("closed")));
            else if (method == QLatin1String("scope") && !m_scope.isEmpty())
                r->success(engine::EncodableValue(m_scope.toStdString()));
            else if (method == QLatin1String("scope"))
                r->error("no_scope", "this host cannot say");
            else
                r->success(engine::EncodableValue(std::string("success")));
        });
        startApp(&m_pair.app());
        m_vpnApi->setStatPort(0);
    }

    void TearDown() override
    {
        // The page holds plain pointers to both controllers, so it goes before them. Deleting it
        // also takes it out of m_window's children, so the window does not delete it again.
        // Without a page the pointer is null and the delete does nothing.
        delete m_page;
        m_nodes.reset();
        LinkFixture::TearDown();
    }

    LinkPage &makePage()
    {
        // The link controller has to exist before the options that point to it are filled in.
        LinkCtrl &ctrl = makeCtrl();
        m_nodes = std::make_unique<NodeListCtrl>(&m_fastProbes);
        LinkPage::Options o;
        o.linkCtrl = &ctrl;
        o.nodeListCtrl = m_nodes.get();
        o.makeNodeList = [this](QWidget *parent) -> QWidget * {
            // Counts how often the page asks for a list, which shows whether a second opening
            // builds a new one or brings back the old.
            ++m_listsMade;
            // A real list view that closes the list from its own click, as choosing a node does.
            auto *list = new QListView(parent);
            list->setObjectName(QStringLiteral("nodeListStandIn"));
            list->setModel(new QStringListModel({QStringLiteral("Tokyo"), QStringLiteral("Singapore")}, list));
            // Setting the flag makes the page drop this very list while its click signal is still
            // being delivered. The page must cope with that, and the test without a node goes
            // through it.
            QObject::connect(list, &QListView::clicked, list, [this] { m_nodes->listVisible = false; });
            return list;
        };
        // The page reads the time from m_nowMs, which stands still, so elapsed times come out
        // exact however long the test takes.
        o.now = [this] { return m_nowMs; };
        m_page = new LinkPage(o, &m_window);
        m_page->setGeometry(0, 0, 550, 444);
        m_page->show();
        return *m_page;
    }

    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QStringList m_calls;
    QString m_scope = QStringLiteral("adapter"); // the host's answer to "scope"; empty: an error
    // Short limits let a probe that gets no answer give up quickly, well inside the 5000 ms the
    // latency check allows.
    SpeedTest m_fastProbes{{}, {.udpListenMs = 50, .tcpConnectMs = 200, .tlsHandshakeMs = 200}};
    std::unique_ptr<NodeListCtrl> m_nodes;
    // Owned by m_window as its parent, yet deleted by hand in TearDown, because it has to go
    // before the controllers.
    LinkPage *m_page = nullptr;
    int m_listsMade = 0;
    qint64 m_nowMs = 1'700'000'000'000;
};

} // namespace

TEST_F(LinkPageTest, TheButtonShowsTheStatusAndOnlyClosedOrOpenedAct)
{
    LinkPage &page = makePage();
    // With a node chosen, a click that does nothing cannot be put down to the missing node, which
    // has a test of its own.
    m_ctrl->currentNode = demoNode(1);
    struct Case {
        const char *status;
        Content content;
        const char *afterClick;
        // What a screen reader says the button does.
        const char *spoken;
    };
    const Case cases[] = {{"opening", Content::Spinner, "opening", "Connecting…"},
                          {"closing", Content::Spinner, "closing", "Disconnecting…"},
                          {"error", Content::Play, "error", "Connect"},
                          {"something new", Content::Play, "something new", "Connect"},
                          {"opened", Content::Pause, "closing", "Disconnect"}};
    for (const auto &c : cases) {
        // Both sides go through parseLinkStatus, so the cases can include a word the app does not
        // know. "something new" must behave like "error": a play sign, and a click without effect.
        m_ctrl->_updateStatus(parseLinkStatus(QString::fromLatin1(c.status)));
        // "opened" shows once the host has said what the tunnel protects.
        ASSERT_TRUE(spinUntil([&] { return m_ctrl->linkStatus() == parseLinkStatus(QString::fromLatin1(c.status)); }))
            << c.status;
        EXPECT_EQ(page.linkButton()->content(), c.content) << c.status;
        EXPECT_EQ(spokenName(page.linkButton()), QString::fromUtf8(c.spoken)) << c.status;
        // Cleared after the status has settled, so the question about the scope that comes with
        // "opened" is not taken for a result of the click.
        m_calls.clear();
        QTest::mouseClick(page.linkButton(), Qt::LeftButton);
        EXPECT_EQ(m_ctrl->linkStatus(), parseLinkStatus(QString::fromLatin1(c.afterClick))) << c.status;
        if (QLatin1String(c.status) == QLatin1String("opened")) {
            // The status is already closing when the click returns, but the call reaches the host
            // through the event loop, so it has to be waited for.
            EXPECT_TRUE(spinUntil([this] { return m_calls.contains(QStringLiteral("close")); }));
        } else {
            // That no call is made can be seen only by giving one time to arrive.
            test::spinFor(50);
            EXPECT_TRUE(m_calls.isEmpty()) << c.status << ": " << m_calls.join(u',').toStdString();
        }
    }
    m_ctrl->_updateStatus(LinkStatus::Closed);
    EXPECT_EQ(page.linkButton()->content(), Content::Power);
    EXPECT_EQ(spokenName(page.linkButton()), QStringLiteral("Connect"));
    // The node and mode buttons say what they choose and what is chosen; all of it follows the language.
    auto *node = page.findChild<NavigationButton *>(QStringLiteral("linkNodeButton"));
    auto *mode = page.findChild<NavigationButton *>(QStringLiteral("linkModeButton"));
    ASSERT_TRUE(node && mode);
    // The spoken name joins what the button chooses, the chosen title and, for the node, its
    // subtitle. The mode button's name ends after the title.
    EXPECT_EQ(spokenName(node), QStringLiteral("Node: ") + node->title() + QStringLiteral(", ") + *node->subtitle());
    EXPECT_EQ(spokenName(mode), QStringLiteral("Connection Mode: ") + mode->title());
    // The same widgets are read again after the switch, so their names have to be renewed in place
    // and not just set when they are built.
    ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(spokenName(page.linkButton()), QStringLiteral("连接"));
    EXPECT_EQ(spokenName(node), QStringLiteral("节点: ") + node->title() + QStringLiteral(", ") + *node->subtitle());
    EXPECT_EQ(spokenName(mode), QStringLiteral("连接模式: ") + mode->title());
    ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The corners of the square are not the button.
    m_calls.clear();
    // This point lies inside the widget's rectangle but outside the shape that takes clicks. The
    // status is closed, one of the two in which a click acts, so a hit would show.
    QTest::mouseClick(page.linkButton(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_ctrl->linkStatus(), LinkStatus::Closed);
}

// The button's name says what a click does and its description says the present state: "Connect"
// goes with "Disconnected". Both have to follow a status change and a change of language.
TEST_F(LinkPageTest, TheStateAndNoticesAreExposedToAssistiveTechnologyAsTheyChange)
{
    LinkPage &page = makePage();
    m_ctrl->currentNode = demoNode(1);
    const auto described = [&page] {
        // Asked for anew on each call, so every check reads what an assistive tool would get at
        // that moment.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(page.linkButton());
        return a ? a->text(QAccessible::Description) : QString();
    };
    EXPECT_EQ(described(), QStringLiteral("Disconnected"));
    m_ctrl->_updateStatus(LinkStatus::Opening);
    EXPECT_EQ(described(), QStringLiteral("Connecting"));
    m_ctrl->_updateStatus(LinkStatus::Opened);
    // Opened takes effect after the host has answered about the scope, while opening above shows
    // at once and needs no wait.
    ASSERT_TRUE(spinUntil([&] { return m_ctrl->linkStatus() == LinkStatus::Opened; }));
    EXPECT_EQ(described(), QStringLiteral("Connected"));
    ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(described(), QStringLiteral("已经连接"));
    ui::Translator::instance().setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    // A notice is a named object of its own while it shows.
    ui::Snackbar::show(QStringLiteral("Tips"), QStringLiteral("Free time is used up"));
    // The notice is looked up from the top window, as it belongs to the window and need not be a
    // child of the page.
    auto *card = page.window()->findChild<QWidget *>(QStringLiteral("snackbar"));
    ASSERT_NE(card, nullptr);
    QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(QAccessible::Name), QStringLiteral("Tips"));
    EXPECT_EQ(notice->text(QAccessible::Description), QStringLiteral("Free time is used up"));
    // The snackbar is reached through static functions and not through the fixture, so it is
    // cleared here and does not stay up for a later test.
    ui::Snackbar::dismiss();
}

TEST_F(LinkPageTest, WithoutANodeAClickAsksForOneAndOpensTheListFadingIn)
{
    LinkPage &page = makePage();
    // A notice left from before would satisfy the isShowing check below without the click having
    // done anything.
    ui::Snackbar::dismiss();
    // A mode is known but no node: the description line stays empty.
    api::AclConfig mode;
    mode.mode = api::LinkMode();
    mode.mode->id = QStringLiteral("smart");
    mode.mode->name_en = QStringLiteral("Smart");
    mode.mode->desc_en = QStringLiteral("Foreign sites through the tunnel");
    m_ctrl->currentMode = mode;
    EXPECT_EQ(page.modeButton()->title(), QStringLiteral("Smart"));
    // The mode does have a description, but it is held back as long as no node is chosen.
    EXPECT_EQ(page.modeDescription(), QString());
    EXPECT_EQ(page.nodeButton()->title(), ui::tr(QStringLiteral("Server Empty")));

    // focusWidget gives null while no window of the application is active, so the keyboard checks
    // further down depend on this.
    m_window.activateWindow();
    QTest::mouseClick(page.linkButton(), Qt::LeftButton);
    EXPECT_TRUE(ui::Snackbar::isShowing());
    EXPECT_EQ(ui::Snackbar::title(), QStringLiteral("Tips"));
    EXPECT_EQ(ui::Snackbar::message(), QStringLiteral("Please choice node"));
    EXPECT_EQ(m_ctrl->linkStatus(), LinkStatus::Closed);
    EXPECT_TRUE(m_nodes->listVisible());
    ASSERT_NE(page.nodeListOverlay(), nullptr);
    EXPECT_EQ(page.nodeListOverlay()->geometry(), page.rect());
    // Fading in: transparent at first, drawn directly once the half second is over.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(page.nodeListOverlay()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // Read right after the click, when the fade has barely begun. An overlay that appeared at full
    // strength would fail here.
    EXPECT_LT(fade->opacity(), 0.5);
    ASSERT_TRUE(spinUntil([&] { return page.nodeListOverlay()->graphicsEffect() == nullptr; }, 2000));
    ASSERT_TRUE(spinUntil([this] { return m_nodes->state().isSuccess(); }));
    // Opening the overlay loads the list, and it does so once.
    EXPECT_EQ(requestCount("nodelistv2"), 1);
    // The list has the keyboard, and the controls it covers are out of reach of Tab and screen readers.
    EXPECT_EQ(QApplication::focusWidget(), page.nodeListOverlay());
    // Hidden widgets drop out of the tab order and out of what a screen reader can reach; being
    // painted over would not do that. The casts give the two buttons one common type, which the
    // braced list needs.
    for (QWidget *covered : {static_cast<QWidget *>(page.linkButton()), static_cast<QWidget *>(page.nodeButton())})
        EXPECT_FALSE(covered->isVisible());

    // Closed at once, and a fresh list next time; the keyboard goes back to the node button.
    m_nodes->listVisible = false;
    // No wait: closing does not fade, and the page has let go of the overlay by the time the
    // assignment returns.
    EXPECT_EQ(page.nodeListOverlay(), nullptr);
    EXPECT_TRUE(page.linkButton()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), page.nodeButton());
    QTest::mouseClick(page.nodeButton(), Qt::LeftButton);
    EXPECT_TRUE(m_nodes->listVisible());
    EXPECT_EQ(m_listsMade, 2);

    // A row's click closes the list while the view is still handling that click.
    auto *view = qobject_cast<QListView *>(page.nodeListOverlay());
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_FALSE(m_nodes->listVisible());
    EXPECT_EQ(page.nodeListOverlay(), nullptr);
    // Runs the event loop for a moment, so that work put off until after the click, such as
    // deleting the closed view, happens inside this test and a crash would show here.
    test::spinFor(20);
}

TEST_F(LinkPageTest, TipsStripReadsTheFreeTimeInTheCurrentLanguage)
{
    LinkPage &page = makePage();
    struct Case {
        QLocale::Language language;
        const char *freeTime;
        QString shown;
    };
    // An empty time gives the welcome line, a clock time is shown as it is, and "Expired" is a
    // word that has to be translated. From the third case to the fourth nothing but the language
    // changes, and from the fourth to the fifth nothing but the time.
    const Case cases[] = {
        {QLocale::English, "", QStringLiteral("Welcome to use")},
        {QLocale::English, "02:15:09", QStringLiteral("Your free time Today：02:15:09")},
        {QLocale::English, "Expired", QStringLiteral("Your free time Today：Expired")},
        {QLocale::Chinese, "Expired", QStringLiteral("你今天的免费时间：已过期")},
        {QLocale::Chinese, "", QStringLiteral("欢迎使用")},
    };
    for (const auto &c : cases) {
        ui::Translator::instance().setLocale(QLocale(c.language));
        m_ctrl->freeTime = QString::fromLatin1(c.freeTime);
        EXPECT_EQ(page.tipsText(), c.shown) << c.freeTime;
    }
}

TEST_F(LinkPageTest, TrafficPanelOnlyWhileOpenedWithItsFiguresAndTime)
{
    LinkPage &page = makePage();
    m_ctrl->currentNode = demoNode(1);
    // Marks the default node as loaded, so that the info area shows the settings and then the
    // panel, not a loading or error view.
    m_ctrl->defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    EXPECT_EQ(page.trafficPanel(), nullptr);
    EXPECT_EQ(page.infoArea()->objectName(), QString());

    m_ctrl->_updateStatus(LinkStatus::Opened);
    ASSERT_TRUE(spinUntil([&] { return m_ctrl->linkStatus.value() == LinkStatus::Opened; }, 2000));
    TrafficStatChart *panel = page.trafficPanel();
    ASSERT_NE(panel, nullptr);
    // Before the first report the begin time is 0: no time counted from 1970.
    EXPECT_EQ(panel->timeText(), QStringLiteral("00:00:00"));

    // 3 h, 5 min and 7 s are 11107 s, or 11107000 ms.
    const qint64 threeFiveSeven = (3 * 3600 + 5 * 60 + 7) * 1000;
    struct Case {
        qint64 elapsedMs;
        const char *time;
    };
    // The edges of the time text: 100 hours go on counting in hours and do not turn into days, 999
    // ms is not yet a second, and a begin time 5 s ahead of the clock reads as zero and not as a
    // negative time.
    for (const Case c : {Case{threeFiveSeven, "03:05:07"}, Case{100LL * 3600 * 1000, "100:00:00"},
                         Case{999, "00:00:00"}, Case{-5000, "00:00:00"}}) {
        Statdata s;
        s.beginTime = m_nowMs - c.elapsedMs;
        s.tRecvData = 1536;
        s.tSentData = 1048576;
        // Gives each report a different speed: the four cases make 14, 15, 17 and 10, since the
        // remainder of -5000 by 7 is -2 in C++.
        s.rx = 12 + c.elapsedMs % 7;
        s.tx = 0;
        m_ctrl->statistics = s;
        EXPECT_EQ(panel->timeText(), QString::fromLatin1(c.time));
    }
    const auto figures = panel->figureTexts();
    // Units step by 1024: 1536 / 1024 = 1.5 KB and 1048576 / 1024 / 1024 = 1.0 MB. The figures
    // come in the order received, sent, download speed, upload speed.
    EXPECT_EQ(figures[0], QStringLiteral("1.5 KB"));
    EXPECT_EQ(figures[1], QStringLiteral("1.0 MB"));
    EXPECT_EQ(figures[3], QStringLiteral("0 B"));
    // Spoken with what each figure is, which the page shows only by its icon.
    QStringList spoken;
    for (QLabel *figure : panel->findChildren<QLabel *>(QStringLiteral("trafficFigure")))
        spoken << spokenName(figure);
    EXPECT_EQ(spoken,
              (QStringList{QStringLiteral("Received: 1.5 KB"), QStringLiteral("Sent: 1.0 MB"),
                           QStringLiteral("Download speed: ") + figures[2], QStringLiteral("Upload speed: 0 B")}));
    // The address depends on the machine that runs the test, so the loopback address and a local
    // network line are both accepted.
    EXPECT_TRUE(panel->addressText().contains(QStringLiteral("127.0.0.1")) ||
                panel->addressText().startsWith(QStringLiteral("Local Network:")));

    // The user disconnects (an end nobody asked for would reconnect instead).
    m_ctrl->touchVpn();
    m_ctrl->_updateStatus(LinkStatus::Closed);
    EXPECT_EQ(page.trafficPanel(), nullptr);
    // The area that holds the node button is back in the panel's place, so the settings can be
    // used again.
    EXPECT_EQ(page.infoArea(), page.nodeButton()->parentWidget());
}

TEST_F(LinkPageTest, DefaultNodeErrorOffersRetryThatLoadsIt)
{
    LinkPage &page = makePage();
    // The failure is written straight into the state, so no failing request has to be arranged.
    // The retry below then loads for real.
    m_ctrl->defaultNodeState = LinkCtrl::DefaultNodeState::error(QStringLiteral("error"));
    auto *error = qobject_cast<CustomErrorWidget *>(page.infoArea());
    ASSERT_NE(error, nullptr);
    QPushButton *retry = error->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Checked right after the click, before the event loop can deliver an answer: the loading view
    // has to replace the error at once.
    EXPECT_NE(qobject_cast<CustomLoadingWidget *>(page.infoArea()), nullptr);
    ASSERT_TRUE(spinUntil([this] { return m_ctrl->defaultNodeState().isSuccess(); }));
    EXPECT_EQ(page.infoArea(), page.nodeButton()->parentWidget());
    ASSERT_TRUE(m_ctrl->currentNode().node_id);
    EXPECT_EQ(page.nodeButton()->title(), m_ctrl->currentNode().nodeName(QStringLiteral("en")).value_or(QString()));
    // Its latency is measured and shown as the subtitle.
    ASSERT_TRUE(spinUntil([this] { return m_ctrl->currentNode().latency != 0; }, 5000));
    // Compared through the same conversion the app uses, so the check holds whatever the probe
    // measured on this machine.
    EXPECT_EQ(page.nodeButton()->subtitle(), NoteConvert::speedToString(m_ctrl->currentNode()));
}

TEST_F(LinkPageTest, TheConnectedPanelNeverClaimsTheWholeMachineUnlessTheHostSaysSo)
{
    LinkPage &page = makePage();
    m_ctrl->currentNode = demoNode(1);
    m_ctrl->defaultNodeState = LinkCtrl::DefaultNodeState::success({});
    struct Case {
        const char *answer; // "": the host cannot say
        bool proxyOnly;
    };
    // The one answer that lifts the note is "adapter". A refusal to answer and an unknown word
    // both count as proxy only, so when in doubt the page claims less protection, not more.
    for (const Case c : {Case{"adapter", false}, Case{"proxy_only", true}, Case{"", true}, Case{"something", true}}) {
        // The host is asked while the status changes to opened, so its answer has to be set first.
        m_scope = QString::fromLatin1(c.answer);
        m_ctrl->_updateStatus(LinkStatus::Opened);
        ASSERT_TRUE(spinUntil([&] { return m_ctrl->linkStatus.value() == LinkStatus::Opened; }, 2000)) << c.answer;
        EXPECT_EQ(m_ctrl->proxyOnly(), c.proxyOnly) << c.answer;
        ASSERT_NE(page.trafficPanel(), nullptr);
        EXPECT_EQ(page.scopeNote().startsWith(QLatin1String("Proxy only: programs that use 127.0.0.1:1080")),
                  c.proxyOnly)
            << c.answer;
        m_ctrl->_updateStatus(LinkStatus::Closed);
        // The note belongs to the open connection and has to go with it, at once. A note that
        // stayed would also spoil the next case.
        EXPECT_EQ(page.scopeNote(), QString()) << "still shown after closing";
    }
    // The answer about a tunnel that began closing meanwhile arrives too late to show it opened: a later call's
    // answer, which the channel delivers after it, proves it was handled.
    m_ctrl->_updateStatus(LinkStatus::Opened);
    // Follows the opened status with no event loop in between, so the host's answer about the
    // scope is still outstanding when closing begins.
    m_ctrl->_updateStatus(LinkStatus::Closing);
    runTask(m_vpnApi->status());
    EXPECT_EQ(m_ctrl->linkStatus.value(), LinkStatus::Closing);
}

} // namespace larkvale

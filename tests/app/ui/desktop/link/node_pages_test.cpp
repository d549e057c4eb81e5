// The node list page and the connection-mode dialog as real widgets, on a link controller with a real settings
// store and a node list fed by a scripted source.

#include "app/api/vpn/speed_test.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/link/link_mode_dialog.h"
#include "app/ui/desktop/link/link_mode_row.h"
#include "app/ui/desktop/link/node_list_model.h"
#include "app/ui/desktop/link/node_list_page.h"
#include "app/ui/desktop/link/node_row_delegate.h"
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/format/locale_string.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/dialogs.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/app/ui/controller/node_list/scripted_node_source.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <deque>
#include <variant>

namespace larkvale {
namespace {

using test::runTask;
using test::ScriptedSource;
using test::spinUntil;
using NodeList = NodeListCtrl::NodeList;

// Derives every text from the id, so a test can predict what a row shows: mode("smart") has the
// Chinese name "smart 模式", which the dialog test reads back, and the file name "smart.acl".
api::AclConfig mode(const QString &id)
{
    api::LinkMode m;
    m.id = id;
    m.name_en = id + QStringLiteral(" mode");
    m.name_cn = id + QStringLiteral(" 模式");
    m.desc_en = QStringLiteral("Routes by ") + id;
    m.desc_cn = QStringLiteral("按 ") + id;
    api::AclConfig c;
    c.mode = m;
    c.file_name = id + QStringLiteral(".acl");
    return c;
}

// Latency is not set here, so nodes built this way enter the list unmeasured and their rows read
// "-" until a probe result is written. The group id matters as well: it is the key under which a
// chosen mode is read back, 7 for the third node and 5 for the other two.
api::NodeLink node(qint64 id, qint64 type, qint64 groupId, QList<api::AclConfig> modes)
{
    api::NodeLink n;
    n.node_id = id;
    n.node_type = type;
    n.node_name_en = QStringLiteral("Node %1").arg(id);
    n.node_name_cn = QStringLiteral("节点 %1").arg(id);
    // The probe measures 30 ms per unit of the last number: node 2 reads "20 ms".
    n.hostname = QStringLiteral("10.0.0.%1").arg(id);
    n.speed_port = QStringLiteral("7");
    n.proto_type = 1;
    api::AclGroup g;
    g.group_id = groupId;
    g.acl_config = std::move(modes);
    n.acl_group = g;
    return n;
}

// Free, member and VIP nodes; the VIP node's group offers three modes, the others one.
const NodeList kNodes{
    node(1, 0, 5, {mode(QStringLiteral("smart"))}), node(2, 1, 5, {mode(QStringLiteral("smart"))}),
    node(3, 2, 7, {mode(QStringLiteral("smart")), mode(QStringLiteral("global")), mode(QStringLiteral("direct"))})};

// Measures 30 ms × the address's last number after a short wait, so results arrive one by one.
class SteppedSpeedTest : public SpeedTest {
public:
    QCoro::Task<int> _pingUdp(QString address, int) override
    {
        // Suspending here hands control back to the event loop, so a result cannot arrive inside
        // the call that started the measurement.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return address.section(QLatin1Char('.'), 3).toInt() * 30;
    }
};

// The list controller, its scripted source and its stepped probe are built here, while the link
// controller, the app and the window system's start and stop come from the base fixture. Tests
// either call showPage for a loaded and measured list, or build m_page themselves when they need
// to watch the first load.
class NodePagesTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        // Set before startApp, so the app finds a host that answers from its first call on.
        // Anything other than the time zone question gets "closed".
        m_native.setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            if (call.method() == "get_time_zone")
                r->success(engine::EncodableValue(std::string("Asia/Shanghai")));
            else
                r->success(engine::EncodableValue(std::string("closed")));
        });
        startApp(&m_pair.app());
        LocaleString().install();
        makeCtrl();
        // The controller keeps the address of m_speed and a callback that reads m_source through
        // this, so both have to outlive it. TearDown resets the controller while they still exist.
        m_nodes = std::make_unique<NodeListCtrl>(&m_speed, [this] { return m_source.next(); });
        // No link page opens the overlay here, so it is marked open by hand. The tests for
        // choosing and for going back need this start, because they check that the flag turns
        // false.
        m_nodes->listVisible = true;
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its dialog open. Closing from the top
        // until none is left keeps it from outliving the controllers and from upsetting the dialog
        // counts of the next test.
        while (ui::Dialogs::openCount() > 0)
            ui::Dialogs::close(ui::Dialogs::topContent(), ui::Dialogs::Dismissed);
        // Users go before what they use: the page was given plain pointers to the node list, the
        // link controller and the app, so it goes first, then the list, then what the base fixture
        // owns.
        m_page.reset();
        m_nodes.reset();
        LinkFixture::TearDown();
    }

    // The page over a loaded and measured list, shown at the overlay's size.
    NodeListPage &showPage()
    {
        // One answer is queued for one query, and it must be there before the query asks for it. A
        // test that refreshes afterwards has to push another.
        m_source.answers.push_back(kNodes);
        // Runs the query to its end before the page exists, so the page starts on a filled list
        // and not on the loading view.
        runTask(m_nodes->queryNodeList());
        m_page = std::make_unique<NodeListPage>(m_nodes.get(), m_ctrl.get(), m_app.get());
        m_page->resize(550, 444);
        m_page->show();
        // Results arrive in row order, so the last row reading 30 ms means the rows above are
        // measured too. It is an EXPECT because ASSERT needs a function that returns void, and
        // this one returns the page.
        EXPECT_TRUE(spinUntil([this] { return latencyText(2) == QStringLiteral("30 ms"); }));
        return *m_page;
    }

    // The stack's current widget tells which view is up: loading, error, empty or the list. For
    // the list it is the parent of the list view, not the view itself, which is why the tests
    // compare it with listView()->parentWidget().
    QWidget *shownView() const { return m_page->findChild<StatusStack *>()->currentWidget(); }
    QString latencyText(int row) const
    {
        return m_page->model()->index(row).data(NodeListModel::LatencyTextRole).toString();
    }
    // visualRect is given in viewport coordinates, so the click is sent to the viewport and not to
    // the list view around it. The row has to be scrolled into sight for its centre to be hit.
    void tapRow(int row)
    {
        QListView *view = m_page->listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(m_page->model()->index(row)).center());
    }
    // Changes one field in a copy and assigns the whole session back, so the other session fields
    // stay as they were.
    void setUserType(int type)
    {
        api::Session s = m_app->session();
        s.user_type = type;
        m_app->session = s;
    }

    // Declared before m_native, which takes the pair's host side in its own initializer: members
    // are initialized in the order of declaration. The app gets the other side in SetUp.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    ScriptedSource m_source;
    SteppedSpeedTest m_speed;
    std::unique_ptr<NodeListCtrl> m_nodes;
    std::unique_ptr<NodeListPage> m_page;
};

// All cases share one page, so each pass sets the user type, the current node and the open flag
// afresh. The refusing cases must leave all of that unchanged, and the accepting ones must move
// the current mark and close the list.
TEST_F(NodePagesTest, TappingANodeChoosesItUnlessItNeedsAVipTheUserIsNot)
{
    struct Case {
        int userType;
        int row;
        bool prompts;
    };
    const Case cases[] = {
        {0, 2, true},  // a guest and the VIP node
        {1, 2, true},  // a member and the VIP node
        {2, 2, false}, // a VIP and the VIP node
        {0, 1, false}, // anybody takes a member node
        {0, 0, false}, // and a free one
    };
    NodeListPage &page = showPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "user type " << c.userType << ", row " << c.row);
        setUserType(c.userType);
        // Starts from a row other than the tapped one: tapping row 0 starts from node 2, tapping
        // row 1 or 2 starts from node 1. Otherwise a choice could not be told from a tap that did
        // nothing.
        m_ctrl->currentNode = kNodes[c.row == 0 ? 1 : 0];
        const api::NodeLink before = m_ctrl->currentNode();
        m_nodes->listVisible = true;
        tapRow(c.row);
        if (c.prompts) {
            ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 1; }, 2000));
            QWidget *prompt = ui::Dialogs::topContent();
            EXPECT_EQ(prompt->objectName(), QString::fromLatin1(UpgradeVip::dialogName));
            QStringList texts;
            for (const QLabel *label : prompt->findChildren<QLabel *>())
                texts << label->text();
            // The Chinese text: a key that skipped translation would show itself.
            EXPECT_TRUE(texts.contains(ui::tr(QStringLiteral("upgrade_vip_for_node_tips"))))
                << texts.join(u'|').toStdString();
            // Guards the check above, which would also pass if both sides were the bare key.
            EXPECT_NE(ui::tr(QStringLiteral("upgrade_vip_for_node_tips")), QStringLiteral("upgrade_vip_for_node_tips"));
            EXPECT_TRUE(m_nodes->listVisible());
            EXPECT_EQ(m_ctrl->currentNode(), before);
            EXPECT_TRUE(page.model()->index(c.row == 0 ? 1 : 0).data(NodeListModel::CurrentRole).toBool());
            EXPECT_FALSE(page.model()->index(c.row).data(NodeListModel::CurrentRole).toBool());
            // The prompt has to be gone before the next pass, since every case counts open dialogs
            // from zero.
            prompt->findChild<QPushButton *>(QString::fromLatin1(UpgradeVip::cancelButtonName))->click();
            ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }, 2000));
        } else {
            EXPECT_EQ(ui::Dialogs::openCount(), 0);
            // The row's node as measured.
            EXPECT_EQ(m_ctrl->currentNode().node_id, kNodes[c.row].node_id);
            // kNodes itself is unmeasured, so the choice is compared by id, and its latency shows
            // that the measured copy from the list was taken: row 1 gives 10 * 2 = 20.
            EXPECT_EQ(m_ctrl->currentNode().latency, 10 * (c.row + 1));
            EXPECT_FALSE(m_nodes->listVisible());
            EXPECT_TRUE(page.model()->index(c.row).data(NodeListModel::CurrentRole).toBool());
        }
    }
}

TEST_F(NodePagesTest, RefreshShowsLoadingThenFillsInOneRowPerResultWithoutReset)
{
    NodeListPage &page = showPage();
    EXPECT_EQ(shownView(), page.listView()->parentWidget());
    QSignalSpy resets(page.model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(page.model(), &QAbstractItemModel::dataChanged);
    // What each row reads at the moment one row is told to redraw.
    std::vector<std::pair<int, QStringList>> seen;
    QObject::connect(page.model(), &QAbstractItemModel::dataChanged, &page,
                     [&](const QModelIndex &top, const QModelIndex &bottom) {
                         // Keeps single-row notices alone, with the text of all three rows at that
                         // moment. A change reported over several rows at once would not be
                         // counted and the wait for three entries would fail.
                         if (top.row() == bottom.row())
                             seen.emplace_back(top.row(), QStringList{latencyText(0), latencyText(1), latencyText(2)});
                     });
    // The click below starts the query at once, so its answer has to be waiting.
    m_source.answers.push_back(kNodes);

    page.findChild<QToolButton *>(QString::fromLatin1(NodeListPage::refreshButtonName))->click();
    EXPECT_NE(qobject_cast<CustomLoadingWidget *>(shownView()), nullptr);
    // One request came from showPage and one from the button.
    EXPECT_EQ(m_source.requests, 2);
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }, 3000));
    EXPECT_EQ(shownView(), page.listView()->parentWidget());
    // Loading empties the list, the answer fills it: two resets, then none for the results.
    EXPECT_EQ(resets.size(), 2);
    // The new list comes unmeasured; the results fill it in one row at a time.
    const std::vector<std::pair<int, QStringList>> expected{
        {0, {QStringLiteral("10 ms"), QStringLiteral("-"), QStringLiteral("-")}},
        {1, {QStringLiteral("10 ms"), QStringLiteral("20 ms"), QStringLiteral("-")}},
        {2, {QStringLiteral("10 ms"), QStringLiteral("20 ms"), QStringLiteral("30 ms")}},
    };
    EXPECT_EQ(seen, expected);

    // One result written in place reaches its row alone.
    resets.clear();
    changes.clear();
    // Writes the new latency without telling the state's listeners, so the notice for row 1 below
    // is the one signal the model gets. A normal assignment would announce a new list, and the
    // check for zero resets depends on that not happening.
    m_nodes->state.updateQuietly([](auto &state) {
        NodeList list = state.value();
        // A latency of -1 stands for a probe without an answer and is shown as the translated
        // "TimeOut", not as a number.
        list[1].latency = -1;
        state = state::LoadState<NodeList>::success(list);
    });
    m_nodes->rowChanged.notify(1);
    ASSERT_EQ(changes.size(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index. Both in row
    // 1 means the rows around it are not redrawn.
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(latencyText(1), ui::tr(QStringLiteral("TimeOut")));
}

TEST_F(NodePagesTest, ErrorViewRetriesAndAnEmptyAnswerShowsTheEmptyView)
{
    // The source hands these out in order: a string makes the request fail, a list makes it
    // succeed. The first load gets the failure and the retry gets the empty list.
    m_source.answers = {QStringLiteral("refused"), NodeList{}};
    m_page = std::make_unique<NodeListPage>(m_nodes.get(), m_ctrl.get(), m_app.get());
    m_page->resize(550, 444);
    m_page->show();
    // Started without waiting for its end, unlike in showPage, because the page has to be there to
    // show the failure. The failure itself goes to the log handler and does not stop the test.
    startBound(m_nodes.get(), m_nodes->queryNodeList(), on_failure::logOnly);
    ASSERT_TRUE(spinUntil([this] { return qobject_cast<CustomErrorWidget *>(shownView()) != nullptr; }, 2000));
    // The controller's "error" is not for the user: the default text shows.
    EXPECT_EQ(shownView()->findChild<QLabel *>(QStringLiteral("errorText"))->text(),
              ui::tr(QStringLiteral("Request Error")));

    QTest::mouseClick(shownView()->findChild<QPushButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
    EXPECT_NE(qobject_cast<CustomLoadingWidget *>(shownView()), nullptr);
    ASSERT_TRUE(spinUntil([this] { return qobject_cast<CustomEmptyWidget *>(shownView()) != nullptr; }, 2000));
    EXPECT_EQ(m_source.requests, 2);
    // An empty answer is no reason to close the overlay; the user leaves it with the back arrow.
    EXPECT_TRUE(m_nodes->listVisible());
}

TEST_F(NodePagesTest, BackArrowClosesTheOverlayWithoutChoosing)
{
    NodeListPage &page = showPage();
    m_ctrl->currentNode = kNodes[0];
    QTest::mouseClick(page.findChild<QToolButton *>(QString::fromLatin1(NodeListPage::backButtonName)), Qt::LeftButton);
    EXPECT_FALSE(m_nodes->listVisible());
    EXPECT_EQ(m_ctrl->currentNode(), kNodes[0]);
    EXPECT_EQ(ui::Dialogs::openCount(), 0);
}

// Header and rows are laid out by different code, widgets on one side and the delegate's painted
// rectangles on the other, so nothing but this comparison ties them together. Two sizes are tried
// so that a fixed offset which happens to fit one width does not pass.
TEST_F(NodePagesTest, HeaderColumnsLineUpWithTheRowsBesideTheScrollBar)
{
    NodeListPage &page = showPage();
    for (const QSize size : {QSize(550, 444), QSize(760, 560)}) {
        page.resize(size);
        spinUntil([&] { return page.listView()->viewport()->width() > 0; }, 500);
        QApplication::processEvents();
        QListView *view = page.listView();
        const auto *delegate = qobject_cast<NodeRowDelegate *>(view->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        const auto parts = delegate->layout(view->visualRect(page.model()->index(0)), view->font());
        // The delegate's rectangles are relative to the viewport and the header's to its own
        // parent. Both are moved into page coordinates before they are compared.
        const auto inPage = [&](const QRect &r) {
            return QRect(view->viewport()->mapTo(&page, r.topLeft()), r.size());
        };
        const auto header = [&](const char *name) {
            auto *w = page.findChild<QWidget *>(QString::fromLatin1(name));
            return QRect(w->mapTo(&page, QPoint(0, 0)), w->size());
        };
        EXPECT_EQ(header(NodeListPage::speedTitleName).left(), inPage(parts.latency).left()) << size.width();
        EXPECT_EQ(header(NodeListPage::speedTitleName).right(), inPage(parts.latency).right()) << size.width();
        // Button and check mark may differ in width, so their centres are compared and not their
        // edges.
        EXPECT_EQ(header(NodeListPage::refreshButtonName).center().x(), inPage(parts.check).center().x())
            << size.width();
        // A visible scroll bar takes width from the viewport but not from the header, which is the
        // situation the alignment has to hold in.
        EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    }
}

// Reads the selected flags in row order and checks on the way that every row's check mark agrees
// with its flag. isVisibleTo(row) asks whether the mark would show with its row, so the answer
// does not depend on the dialog being on screen yet.
QList<bool> selection(const LinkModeDialog &dialog)
{
    QList<bool> out;
    for (const LinkModeRow *row : dialog.rows()) {
        EXPECT_EQ(row->isSelected(),
                  row->findChild<QLabel *>(QString::fromLatin1(LinkModeRow::checkName))->isVisibleTo(row));
        out << row->isSelected();
    }
    return out;
}

TEST_F(NodePagesTest, ModeDialogShowsTheGroupsModesAndStoresTheChoice)
{
    m_app->language.set(QStringLiteral("zh"));
    // A group with one mode: that mode is current and its row is selected.
    m_ctrl->currentNode = kNodes[0];
    auto single = LinkModeDialog::show(m_ctrl.get(), m_app.get());
    ASSERT_TRUE(spinUntil([] { return qobject_cast<LinkModeDialog *>(ui::Dialogs::topContent()) != nullptr; }));
    auto *dialog = qobject_cast<LinkModeDialog *>(ui::Dialogs::topContent());
    EXPECT_EQ(selection(*dialog), QList<bool>{true});
    EXPECT_EQ(dialog->findChild<QLabel *>(QString::fromLatin1(LinkModeDialog::titleName))->text(),
              QStringLiteral("连接模式"));
    EXPECT_EQ(dialog->rows()[0]->findChild<QLabel *>(QString::fromLatin1(LinkModeRow::nameLabelName))->text(),
              QStringLiteral("smart 模式"));

    // The node changes under the open dialog: its group's three modes, the first one chosen.
    m_ctrl->currentNode = kNodes[2];
    // Read right after the assignment with no event loop in between: the open dialog has to
    // rebuild its rows within the change of node. Row pointers taken earlier must not be used
    // after that, so rows() is called again.
    ASSERT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(selection(*dialog), (QList<bool>{true, false, false}));
    // Changes the mode from outside the dialog, which must move its selection without a tap.
    m_ctrl->currentMode = kNodes[2].acl_group->acl_config->at(1);
    EXPECT_EQ(selection(*dialog), (QList<bool>{false, true, false}));

    // Escape closes it and changes nothing.
    QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }, 2000));
    EXPECT_EQ(m_ctrl->currentMode(), kNodes[2].acl_group->acl_config->at(1));

    // A tap on a card chooses its mode, stores it for the group and closes the dialog.
    auto again = LinkModeDialog::show(m_ctrl.get(), m_app.get());
    ASSERT_TRUE(spinUntil([] { return qobject_cast<LinkModeDialog *>(ui::Dialogs::topContent()) != nullptr; }));
    dialog = qobject_cast<LinkModeDialog *>(ui::Dialogs::topContent());
    QTest::mouseClick(dialog->rows()[2], Qt::LeftButton);
    EXPECT_EQ(m_ctrl->currentMode(), kNodes[2].acl_group->acl_config->at(2));
    // The choice is filed under the group of the current node, 7 for node 3. Group 5 still reads
    // "smart", so one group's choice does not spill into another.
    EXPECT_EQ(m_app->readLinkMode(7), QStringLiteral("direct"));
    EXPECT_EQ(m_app->readLinkMode(5), QStringLiteral("smart"));
    ASSERT_TRUE(spinUntil([] { return ui::Dialogs::openCount() == 0; }, 2000));
}

} // namespace
} // namespace larkvale

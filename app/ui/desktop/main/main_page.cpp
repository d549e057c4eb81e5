/*
 * Assembles the main page: a top bar with logo and account state, the navigation column, and a
 * stack that keeps one page in view. A navigation click runs onChangePage(), which starts a data
 * request for some pages and then calls showPage(); that makes a page on its first visit and keeps
 * it. Construction may happen out of sight, so the tray menu and releaseConnectOnStart() wait for
 * open(). The account part of the top bar is built once, then updateTopBar() follows session and
 * language while restyleTopBar() follows the scale.
 */
#include "app/ui/desktop/main/main_page.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/tray_service.h"
#include "app/ui/desktop/about/about_page.h"
#include "app/ui/desktop/account/login_dialog.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/dataplan/account_page.h"
#include "app/ui/desktop/help/help_page.h"
#include "app/ui/desktop/link/link_mode_dialog.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/desktop/link/node_list_page.h"
#include "app/ui/desktop/main/left_navigation_bar.h"
#include "app/ui/desktop/main/tray_menu.h"
#include "app/ui/desktop/settings/settings_page.h"
#include "app/ui/format/type_convert.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "app/utils/log_utils.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "platform/ui/window_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

// The position is the page index, shared with the switch in defaultPages() and with the navigation
// entries. A new page has to be added in each of them.
const std::array<const char *, MainPage::pageCount> MainPage::pageKeys{"LinkPage", "HelpPage", "AccountPage",
                                                                       "SettingsPage", "AboutPage"};

// The lambda holds copies of both structs, because showPage() calls it long after the
// constructor's reference arguments may be gone.
MainPage::PageFactory MainPage::defaultPages(const AppServices &services, const MainControllers &controllers)
{
    return [services, controllers](int index, QWidget *parent) -> QWidget * {
        switch (index) {
        case 0: {
            LinkPage::Options o;
            o.linkCtrl = controllers.link;
            o.nodeListCtrl = controllers.nodeList;
            // Handed over as a maker: nothing is built here, and the caller supplies the parent.
            o.makeNodeList = [services, controllers](QWidget *p) -> QWidget * {
                return new NodeListPage(controllers.nodeList, controllers.link, services.app, p);
            };
            o.openModeDialog = [services, link = controllers.link] {
                startBound(link, LinkModeDialog::show(link, services.app), on_failure::logOnly);
            };
            return new LinkPage(o, parent);
        }
        case 1:
            return new HelpPage(controllers.help, parent);
        case 2:
            return new AccountPage(controllers.dataPlan, parent);
        case 3:
            return new SettingsPage(services.app, controllers.link, parent);
        default:
            return new AboutPage(services.app, services.update, parent, controllers.link);
        }
    };
}

// An empty factory, such as the {} MainApp passes, selects defaultPages(). The settings store is
// required, whereas open() and onChangePage() skip a tray or controller that is null.
MainPage::MainPage(const AppServices &services, const MainControllers &controllers, PageFactory pages, QWidget *parent)
    : QWidget(parent), m_pages(pages ? std::move(pages) : defaultPages(services, controllers)),
      m_app(state::required(services.app, "the main page", "the settings store")), m_controllers(controllers),
      m_tray(services.tray), m_topRight(new QWidget(this)), m_pageArea(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("mainPage"));
    const auto &units = ui::DesignUnits::instance();
    m_navigation = new LeftNavigationBar([this](int index) { return onChangePage(index); }, this);
    auto *left = _buildTopBarLeft();
    left->setFixedWidth(units.wi(170));
    m_navigation->setFixedWidth(units.wi(170));
    m_topRight->setObjectName(QStringLiteral("topBarRight"));
    auto *topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->setAttribute(Qt::WA_StyledBackground);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(left);
    top->addWidget(m_topRight, 1);
    topBar->setFixedHeight(units.hi(40));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_navigation);
    body->addWidget(m_pageArea, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar);
    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("topBarDivider"));
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    column->addLayout(body, 1);
    // A QWidget subclass does not paint a style-sheet background by itself; this attribute has Qt
    // paint it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mainPage, #topBar, #leftNavigationBar { background: white; }"
                                 "#topBarDivider { background: rgba(0, 0, 0, 0.12); }"));

    // Creates the labels and buttons the three watchers below change, so it comes before them.
    _buildTopBarRight();
    m_app->session.watch(this, [this](const auto &) { updateTopBar(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { updateTopBar(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyleTopBar(); });
    // Goes past onChangePage(), so no request is started, and matches the bar's initial selection
    // of entry 0.
    showPage(0);
}

// Called whenever MainApp is shown to its parent, but takes effect once. Repeats would add a
// second tray menu.
void MainPage::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_tray && m_controllers.link) {
        TrayMenu::Options tray;
        tray.link = m_controllers.link;
        tray.app = m_app;
        tray.connectPressed = [this] { onTrayConnect(); };
        tray.openWindow = [] { ui::WindowManager::instance().restore(); };
        tray.quit = [service = m_tray] { service->onWindowClose(); };
        m_trayMenu = new TrayMenu(std::move(tray), this);
    }
    if (m_controllers.link)
        m_controllers.link->releaseConnectOnStart();
}

QWidget *MainPage::_buildTopBarLeft()
{
    const auto &units = ui::DesignUnits::instance();
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(units.wi(14), 0, 0, 0);
    row->setSpacing(units.wi(8));
    const int side = units.wi(30);
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels: a side of 30 at ratio 1.5 gives 45 by 45. With the ratio set on the
    // pixmap, the painter still draws in 0 to 30, and the logo stays sharp.
    QPixmap picture(QSize(side, side) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter and lets go of the pixmap before the label takes it.
        QPainter p(&picture);
        QSvgRenderer(AssetUtils::path(QStringLiteral("icons/ic_logo.svg"))).render(&p, QRectF(0, 0, side, side));
    }
    auto *logo = new QLabel(box);
    logo->setPixmap(picture);
    logo->setFixedSize(side, side);
    row->addWidget(logo);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    // Fixed names in both languages.
    auto *cn = new QLabel(QStringLiteral("云雀快线"), box);
    cn->setStyleSheet(AppTheme::sheet(QStringLiteral("color: @primary; font-size: %1px; font-weight: 600;"))
                          .arg(qRound(ui::usp(15))));
    auto *en = new QLabel(QStringLiteral("LarkVale"), box);
    en->setStyleSheet(AppTheme::sheet(QStringLiteral("color: @primary; font-size: %1px;")).arg(qRound(ui::usp(12))));
    names->addWidget(cn);
    names->addWidget(en);
    row->addLayout(names);
    row->addStretch();
    return box;
}

// Children hang under m_topRight, whose style sheet reaches them by object name; restyleTopBar()
// would miss a renamed one. Ends with a restyle and an update, since the constructor's watchers
// react to later changes.
void MainPage::_buildTopBarRight()
{
    // Built once; a change of session or language changes its texts and which parts show.
    const auto &units = ui::DesignUnits::instance();
    auto *row = new QHBoxLayout(m_topRight);
    row->setContentsMargins(units.wi(16), 0, units.wi(16), 0);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(units.hi(1));
    m_name = new QLabel(m_topRight);
    m_name->setObjectName(QStringLiteral("topBarName"));
    m_name->setTextFormat(Qt::PlainText);
    lines->addWidget(m_name);
    auto *second = new QHBoxLayout;
    second->setSpacing(units.wi(8));
    m_userType = new QLabel(m_topRight);
    m_userType->setObjectName(QStringLiteral("topBarUserType"));
    second->addWidget(m_userType);
    m_badge = new QLabel(m_topRight);
    m_badge->setObjectName(QStringLiteral("topBarBadge"));
    second->addWidget(m_badge);
    m_upgrade = new QPushButton(m_topRight);
    m_upgrade->setObjectName(QStringLiteral("topBarUpgrade"));
    m_upgrade->setCursor(Qt::PointingHandCursor);
    connect(m_upgrade, &QPushButton::clicked, this, [this] {
        startBound(this, UpgradeVip::showTipsDialog(ui::tr(QStringLiteral("upgrade_vip_tips"))), on_failure::logOnly);
    });
    second->addWidget(m_upgrade);
    second->addStretch();
    lines->addLayout(second);
    row->addLayout(lines, 1);
    m_login = new QPushButton(m_topRight);
    m_login->setObjectName(QStringLiteral("topBarLogin"));
    m_login->setCursor(Qt::PointingHandCursor);
    connect(m_login, &QPushButton::clicked, this,
            [this] { startBound(this, LoginDialog::show(), on_failure::logOnly); });
    row->addWidget(m_login, 0, Qt::AlignVCenter);
    restyleTopBar();
    updateTopBar();
}

// Derives texts and visibility from one copy of the session, so the parts agree with each other. A
// guest sees the login button, and a signed-in user without an email an empty name. Texts are set
// again even when unchanged, which is how a language change reaches them.
void MainPage::updateTopBar()
{
    const api::Session session = m_app->session();
    const api::UserType userType = session.userType();
    m_name->setText(!session.signedIn() ? ui::tr(QStringLiteral("guest")) : session.email.value_or(QString()));
    m_userType->setText(AccountTypeConvert::userTypeToString(userType));
    // A VIP sees the expiry badge, everyone else the "Upgrade VIP" pill.
    const bool vip = userType == api::UserType::Vip;
    m_badge->setText(vip ? AccountTypeConvert::formatVipExpireDate(session.vip_expired_date.value_or(QString()))
                         : QString());
    m_badge->setVisible(vip);
    m_upgrade->setText(ui::tr(QStringLiteral("Upgrade VIP")));
    m_upgrade->setAccessibleName(m_upgrade->text());
    m_upgrade->setVisible(!vip);
    m_login->setText(ui::tr(QStringLiteral("Click to Login in")));
    m_login->setAccessibleName(m_login->text());
    m_login->setVisible(!session.signedIn());
}

void MainPage::restyleTopBar()
{
    const auto &units = ui::DesignUnits::instance();
    // A pill: fully rounded ends, so the radius is half its height.
    const int pillHeight = qRound(ui::usp(13) * 1.8);
    // Height and radius come from one number: a 13 px font gives 23.4, rounded to 23, and a radius
    // of 11. Integer division keeps the radius within half the height.
    m_upgrade->setFixedHeight(pillHeight);
    // The arguments fill the markers in ascending number, and the second one fills both places of
    // %2. A new size needs its arg() at the matching position.
    m_topRight->setStyleSheet(
        AppTheme::sheet(QStringLiteral("#topBarName { color: black; font-size: %1px; }"
                                       "#topBarUserType { color: #4A4F5C; font-size: %2px; }"
                                       "#topBarBadge { color: white; background: @primary; border-radius: 4px;"
                                       " font-size: %3px; padding: 1px 6px; }"
                                       "#topBarUpgrade, #topBarLogin { color: @primary; font-size: %2px;"
                                       " font-weight: 600; border: 1px solid @primary; }"
                                       "#topBarUpgrade { background: white; border-radius: %4px; padding: 0 %5px; }"
                                       "#topBarLogin { background: transparent; border-radius: 6px;"
                                       " padding: %6px 14px; }"
                                       "#topBarUpgrade:hover, #topBarLogin:hover"
                                       " { background: rgba(80, 120, 219, 0.08); }"))
            .arg(qRound(ui::usp(16)))
            .arg(qRound(ui::usp(13)))
            .arg(qRound(ui::usp(12)))
            .arg(pillHeight / 2)
            .arg(units.wi(10))
            .arg(units.hi(3)));
}

MainPage::TopBar MainPage::topBar() const
{
    TopBar bar;
    bar.name = m_name->text();
    bar.userType = m_userType->text();
    // isHidden() tells whether the widget itself was hidden; isVisible() would also be false while
    // the page or its window is not on screen.
    bar.badge = m_badge->isHidden() ? QString() : m_badge->text();
    bar.upgradePill = !m_upgrade->isHidden();
    bar.loginButton = !m_login->isHidden();
    return bar;
}

void MainPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // The start-up time ends here (the start-up benchmark waits for this line).
    logger().d(QStringLiteral("main page first frame"));
}

// Acts through the link page, whichever page is in front: the stack keeps it as a child once
// showPage(0) has made it. With a factory that makes no LinkPage nothing happens.
void MainPage::onTrayConnect()
{
    auto *page = m_pageArea->findChild<LinkPage *>();
    if (!page)
        return;
    // With no node the button opens the node list: that needs the window.
    if (page->needsNodeChoice()) {
        ui::WindowManager::instance().restore();
        // Clicking the entry, rather than calling showPage(), moves the bar's selection along with
        // the page. The click runs to its end before onLinkClick() below.
        m_navigation->entry(0)->click();
    }
    page->onLinkClick();
}

// Help and account data are requested again on each click of their entry, even the current one,
// while the page widget is reused. The request starts before the page is shown; without a
// controller the page still opens.
bool MainPage::onChangePage(int index)
{
    if (index == 1) {
        if (HelpCtrl *help = m_controllers.help)
            help->queryHelpList();
    } else if (index == 2) {
        if (DataPlanCtrl *plan = m_controllers.dataPlan)
            startBound(plan, plan->queryInfo(), on_failure::logOnly);
    }
    showPage(index);
    return true;
}

// The index goes straight into m_built and pageKeys, so it must lie between 0 and pageCount - 1.
void MainPage::showPage(int index)
{
    // Pages are kept once made, with their scroll positions and whatever else they show.
    m_current = index;
    // A reference to the slot, so the page made below is remembered for the next visit.
    QWidget *&page = m_built[index];
    if (!page) {
        page = m_pages(index, m_pageArea);
        // A page that names itself in its constructor keeps that name; otherwise it gets its key.
        page->setObjectName(page->objectName().isEmpty() ? QString::fromLatin1(pageKeys[index]) : page->objectName());
        m_pageArea->addWidget(page);
    }
    m_pageArea->setCurrentWidget(page);
}

} // namespace larkvale

#include "app/ui/desktop/main/main_page.h"

#include "app/ui/format/type_convert.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/desktop/about/about_page.h"
#include "app/ui/desktop/account/login_dialog.h"
#include "app/ui/desktop/dataplan/account_page.h"
#include "app/ui/desktop/help/help_page.h"
#include "app/ui/desktop/link/link_mode_dialog.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/desktop/link/node_list_page.h"
#include "app/ui/desktop/main/left_navigation_bar.h"
#include "app/ui/desktop/settings/settings_page.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/utils/asset_utils.h"
#include "app/utils/log_utils.h"
#include "platform/ui/design_units.h"
#include "platform/state/service_registry.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace larkvale {

const std::array<const char *, MainPage::pageCount> MainPage::pageKeys{"LinkPage", "HelpPage", "AccountPage",
                                                                       "SettingsPage", "AboutPage"};

QWidget *MainPage::defaultPage(int index, QWidget *parent)
{
    switch (index) {
    case 0: {
        LinkPage::Options o;
        o.makeNodeList = [](QWidget *p) -> QWidget * {
            return new NodeListPage(state::ServiceRegistry::find<NodeListCtrl>(), state::ServiceRegistry::find<LinkCtrl>(),
                                    state::ServiceRegistry::find<AppService>(), p);
        };
        o.openModeDialog = [] {
            if (LinkCtrl *link = state::ServiceRegistry::find<LinkCtrl>())
                startBound(link, LinkModeDialog::show(link), on_failure::logOnly);
        };
        return new LinkPage(o, parent);
    }
    case 1:
        return new HelpPage(nullptr, parent);
    case 2:
        return new AccountPage(nullptr, parent);
    case 3:
        return new SettingsPage(nullptr, nullptr, parent);
    default:
        return new AboutPage(nullptr, parent);
    }
}

MainPage::MainPage(PageFactory pages, QWidget *parent)
    : QWidget(parent), m_pages(pages ? std::move(pages) : PageFactory(&MainPage::defaultPage)),
      m_app(state::ServiceRegistry::find<AppService>()), m_topRight(new QWidget(this)), m_pageArea(new QWidget(this))
{
    if (!m_app)
        throw std::logic_error("the main page needs the settings store");
    setObjectName(QStringLiteral("mainPage"));
    // Registration starts each controller's own start-up work (default node, first help list).
    LinkCtrl::Options link;
    link.showUpgradePrompt = [](QString message) { return UpgradeVip::showTipsDialog(std::move(message)); };
    link.showNotice = [](QString message) { ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), message); };
    state::ServiceRegistry::emplace<LinkCtrl>(std::move(link));
    state::ServiceRegistry::emplace<NodeListCtrl>();
    state::ServiceRegistry::emplace<HelpCtrl>();
    state::ServiceRegistry::emplace<DataPlanCtrl>();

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
    auto *pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);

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
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mainPage, #topBar, #leftNavigationBar { background: white; }"
                                 "#topBarDivider { background: rgba(0, 0, 0, 0.12); }"));

    m_app->session.watch(this, [this](const auto &) { _buildTopBarRight(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { _buildTopBarRight(); });
    _buildTopBarRight();
    showPage(0);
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
    QPixmap picture(QSize(side, side) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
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

void MainPage::_buildTopBarRight()
{
    // Rebuilt whole on a change of session or language: a few labels.
    delete m_topRight->layout();
    for (QWidget *child : m_topRight->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    const auto &units = ui::DesignUnits::instance();
    const api::Session session = m_app->session();
    const api::UserType userType = session.userType();

    auto *row = new QHBoxLayout(m_topRight);
    row->setContentsMargins(units.wi(16), 0, units.wi(16), 0);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(units.hi(1));
    auto *name = new QLabel(!session.signedIn() ? ui::tr(QStringLiteral("guest")) : session.email.value_or(QString()),
                            m_topRight);
    name->setObjectName(QStringLiteral("topBarName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: black; font-size: %1px;").arg(qRound(ui::usp(16))));
    lines->addWidget(name);
    auto *second = new QHBoxLayout;
    second->setSpacing(units.wi(8));
    auto *type = new QLabel(AccountTypeConvert::userTypeToString(userType), m_topRight);
    type->setObjectName(QStringLiteral("topBarUserType"));
    type->setStyleSheet(QStringLiteral("color: #4A4F5C; font-size: %1px;").arg(qRound(ui::usp(13))));
    second->addWidget(type);
    if (userType == api::UserType::Vip) {
        auto *badge = new QLabel(AccountTypeConvert::formatVipExpireDate(session.vip_expired_date.value_or(QString())),
                                 m_topRight);
        badge->setObjectName(QStringLiteral("topBarBadge"));
        badge->setStyleSheet(AppTheme::sheet(QStringLiteral("color: white; background: @primary; border-radius: 4px;"
                                                            " font-size: %1px; padding: 1px 6px;"))
                                 .arg(qRound(ui::usp(12))));
        second->addWidget(badge);
    } else {
        auto *pill = new QPushButton(ui::tr(QStringLiteral("Upgrade VIP")), m_topRight);
        pill->setObjectName(QStringLiteral("topBarUpgrade"));
        pill->setAccessibleName(pill->text());
        pill->setCursor(Qt::PointingHandCursor);
        // A pill: fully rounded ends, so the radius is half its height.
        const int pillHeight = qRound(ui::usp(13) * 1.8);
        pill->setFixedHeight(pillHeight);
        pill->setStyleSheet(
            AppTheme::sheet(QStringLiteral("QPushButton { color: @primary; background: white; font-size: %1px;"
                                           " font-weight: 600; border: 1px solid @primary; border-radius: %2px;"
                                           " padding: 0 %3px; }"
                                           "QPushButton:hover { background: rgba(80, 120, 219, 0.08); }"))
                .arg(qRound(ui::usp(13)))
                .arg(pillHeight / 2)
                .arg(units.wi(10)));
        connect(pill, &QPushButton::clicked, this, [this] {
            startBound(this, UpgradeVip::showTipsDialog(ui::tr(QStringLiteral("upgrade_vip_tips"))),
                       on_failure::logOnly);
        });
        second->addWidget(pill);
    }
    second->addStretch();
    lines->addLayout(second);
    row->addLayout(lines, 1);
    if (!session.signedIn()) {
        auto *login = new QPushButton(ui::tr(QStringLiteral("Click to Login in")), m_topRight);
        login->setObjectName(QStringLiteral("topBarLogin"));
        login->setAccessibleName(login->text());
        login->setCursor(Qt::PointingHandCursor);
        login->setStyleSheet(
            AppTheme::sheet(QStringLiteral("QPushButton { color: @primary; background: transparent; font-size: %1px;"
                                           " font-weight: 600; border: 1px solid @primary; border-radius: 6px;"
                                           " padding: %2px 14px; }"
                                           "QPushButton:hover { background: rgba(80, 120, 219, 0.08); }"))
                .arg(qRound(ui::usp(13)))
                .arg(units.hi(3)));
        connect(login, &QPushButton::clicked, this,
                [this] { startBound(this, LoginDialog::show(), on_failure::logOnly); });
        row->addWidget(login, 0, Qt::AlignVCenter);
    }
}

MainPage::TopBar MainPage::topBar() const
{
    TopBar bar;
    if (const auto *l = m_topRight->findChild<QLabel *>(QStringLiteral("topBarName")))
        bar.name = l->text();
    if (const auto *l = m_topRight->findChild<QLabel *>(QStringLiteral("topBarUserType")))
        bar.userType = l->text();
    if (const auto *l = m_topRight->findChild<QLabel *>(QStringLiteral("topBarBadge")))
        bar.badge = l->text();
    bar.upgradePill = m_topRight->findChild<QPushButton *>(QStringLiteral("topBarUpgrade")) != nullptr;
    bar.loginButton = m_topRight->findChild<QPushButton *>(QStringLiteral("topBarLogin")) != nullptr;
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

bool MainPage::onChangePage(int index)
{
    if (index == 1) {
        if (HelpCtrl *help = state::ServiceRegistry::find<HelpCtrl>())
            help->queryHelpList();
    } else if (index == 2) {
        if (DataPlanCtrl *plan = state::ServiceRegistry::find<DataPlanCtrl>())
            startBound(plan, plan->queryInfo(), on_failure::logOnly);
    }
    showPage(index);
    return true;
}

void MainPage::showPage(int index)
{
    // Only the current page is built; its scroll positions go to the bucket and come back with it.
    storeScroll();
    delete m_page;
    m_current = index;
    m_page = m_pages(index, m_pageArea);
    m_page->setObjectName(m_page->objectName().isEmpty() ? QString::fromLatin1(pageKeys[index]) : m_page->objectName());
    m_pageArea->layout()->addWidget(m_page);
    m_page->show();
    restoreScroll();
}

namespace {
// The page's scroll areas in a fixed order, the page itself first when it is one.
QList<QAbstractScrollArea *> scrollAreas(QWidget *page)
{
    QList<QAbstractScrollArea *> areas;
    if (auto *self = qobject_cast<QAbstractScrollArea *>(page))
        areas.append(self);
    areas.append(page->findChildren<QAbstractScrollArea *>());
    return areas;
}
} // namespace

void MainPage::storeScroll()
{
    if (!m_page)
        return;
    QList<int> positions;
    for (const auto *area : scrollAreas(m_page))
        positions.append(area->verticalScrollBar()->value());
    m_scroll.insert(QString::fromLatin1(pageKeys[m_current]), positions);
}

void MainPage::restoreScroll()
{
    const QList<int> positions = m_scroll.value(QString::fromLatin1(pageKeys[m_current]));
    const auto areas = scrollAreas(m_page);
    for (int i = 0; i < areas.size() && i < positions.size(); ++i) {
        QScrollBar *bar = areas[i]->verticalScrollBar();
        const int position = positions[i];
        bar->setValue(position);
        if (bar->value() == position)
            continue;
        // The content is not laid out (or not loaded) yet: scroll once it is tall enough.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(bar, &QScrollBar::rangeChanged, bar, [bar, position, once](int, int maximum) {
            if (maximum < position)
                return;
            bar->setValue(position);
            QObject::disconnect(*once);
        });
    }
}

} // namespace larkvale

#include "app/ui/desktop/settings/settings_page.h"

#include "app/ui/format/type_convert.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/account/delete_account_dialog.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/failure_notice.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialog_card.h"
#include "platform/ui/dialogs.h"
#include "platform/state/service_registry.h"
#include "platform/ui/translator.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

namespace {

constexpr int kOk = 1;

template<typename T> T *orRegistered(T *given, const char *what)
{
    T *found = given ? given : state::ServiceRegistry::find<T>();
    if (!found)
        throw std::logic_error(std::string("the settings page needs ") + what);
    return found;
}

} // namespace

SettingsPage::SettingsPage(AppService *app, LinkCtrl *link, QWidget *parent)
    : QWidget(parent), m_app(orRegistered(app, "the settings store")),
      m_link(orRegistered(link, "the link controller")), m_outer(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settingsPage"));
    setAttribute(Qt::WA_StyledBackground);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_app->session.watch(this, [this](const auto &) { rebuild(); });
    m_app->language.watch(this, [this](const auto &) { rebuild(); });
    m_link->internetAdapter.watch(this, [this](const auto &) { rebuild(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { rebuild(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rebuild(); });
    rebuild();
}

QLabel *SettingsPage::valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("settingsValue"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void SettingsPage::rebuild()
{
    // Rebuilt whole on a change: a handful of rows, and nothing of them is kept between redraws.
    if (m_content) {
        m_outer->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    const auto &units = ui::DesignUnits::instance();
    const api::Session session = m_app->session();
    const api::UserType userType = session.userType();
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto addDivider = [&] {
        auto *line = new QFrame(m_content);
        line->setObjectName(QStringLiteral("settingsDivider"));
        line->setFixedHeight(1);
        column->addWidget(line);
    };

    column->addWidget(_buildRow(ui::trKey("Email"), valueLabel(session.email.value_or(QString()))));
    addDivider();
    column->addWidget(_buildRow(ui::trKey("UserType"), valueLabel(AccountTypeConvert::userTypeToString(userType))));
    if (userType == api::UserType::Vip) {
        addDivider();
        column->addWidget(_buildRow(
            QStringLiteral("VIP Expire Date"),
            valueLabel(AccountTypeConvert::shortVipExpireDate(session.vip_expired_date.value_or(QString())))));
    }
    column->addSpacing(units.hi(12));

    // The two language names are fixed: each is written in its own language.
    auto *languages = new QWidget;
    auto *choices = new QHBoxLayout(languages);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(units.wi(18));
    auto *group = new QButtonGroup(languages);
    for (const auto &[code, name] : {std::pair{"en", "English"}, std::pair{"zh", "中文"}}) {
        auto *choice = new QRadioButton(QString::fromUtf8(name), languages);
        choice->setObjectName(QStringLiteral("language_") + QString::fromLatin1(code));
        choice->setChecked(m_app->language() == QLatin1String(code));
        choice->setCursor(Qt::PointingHandCursor);
        group->addButton(choice);
        choices->addWidget(choice);
        connect(choice, &QRadioButton::toggled, this, [this, code = QString::fromLatin1(code)](bool on) {
            if (on && m_app->language() != code)
                m_app->updateLanguage(code);
        });
    }
    column->addWidget(_buildRow(ui::trKey("Language"), languages));
    addDivider();

    const NetworkAdapter adapter = m_link->internetAdapter();
    column->addWidget(_buildRow(ui::trKey("Local Network"), valueLabel(adapter.ipAddress + u'\n' + adapter.name)));
    addDivider();
    column->addSpacing(units.hi(24));
    if (session.signedIn())
        column->addWidget(_buildButtons());
    column->addStretch();

    const int text = qRound(ui::usp(15));
    m_content->setStyleSheet(QStringLiteral("#settingsContent { background: white; }"
                                            "#settingsRow { background: #FAFAFA; }"
                                            "#settingsDivider { background: rgba(0, 0, 0, 0.12); border: none; }"
                                            "#settingsLabel, #settingsValue, QRadioButton { color: #1F2430;"
                                            " font-size: %1px; }")
                                 .arg(text));
    m_outer->addWidget(m_content);
    m_content->show();
}

QWidget *SettingsPage::_buildRow(const QString &labelKey, QWidget *content)
{
    const auto &units = ui::DesignUnits::instance();
    auto *row = new QWidget(m_content);
    row->setObjectName(QStringLiteral("settingsRow"));
    row->setProperty("labelKey", labelKey);
    row->setAttribute(Qt::WA_StyledBackground);
    auto *label = new QLabel(ui::tr(labelKey), row);
    label->setObjectName(QStringLiteral("settingsLabel"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(units.wi(20), units.hi(8), units.wi(20), units.hi(8));
    layout->addWidget(label);
    layout->addStretch();
    content->setParent(row);
    layout->addWidget(content);
    return row;
}

QWidget *SettingsPage::_buildButtons()
{
    auto *row = new QWidget(m_content);
    auto *layout = new QHBoxLayout(row);
    const auto &units = ui::DesignUnits::instance();
    layout->setContentsMargins(units.wi(20), 0, units.wi(20), 0);
    auto *remove = new FormButton(ui::trKey("Delete Account"), AppTheme::accentBlue(), 200, row, 18);
    remove->setObjectName(QString::fromLatin1(deleteButtonName));
    auto *logOut = new FormButton(ui::trKey("Log Out"), AppTheme::danger(), 200, row, 18);
    logOut->setObjectName(QString::fromLatin1(logOutButtonName));
    layout->addWidget(remove);
    layout->addStretch();
    layout->addWidget(logOut);
    connect(remove, &QPushButton::clicked, this,
            [this] { startBound(this, DeleteAccountDlg::show(), on_failure::logOnly); });
    connect(logOut, &QPushButton::clicked, this, [this] { startBound(this, _logOut(), on_failure::logOnly); });
    return row;
}

QCoro::Task<void> SettingsPage::_logOut()
{
    auto *card = new ui::DialogCard(ui::trKey("Log Out"), ui::trKey("Do you confirm logout?"),
                                    {ui::trKey("Cancel"), ui::trKey("OK")});
    card->setObjectName(QStringLiteral("logOutDialog"));
    AppService *app = m_app; // the page may be gone when the dialog closes
    if (co_await ui::Dialogs::show(card) == kOk)
        startBound(app, app->logout(), on_failure::notifyText);
}

QStringList SettingsPage::shownRows() const
{
    QStringList rows;
    if (!m_content)
        return rows;
    for (const QWidget *row :
         m_content->findChildren<QWidget *>(QStringLiteral("settingsRow"), Qt::FindDirectChildrenOnly)) {
        QString content;
        if (const auto *value = row->findChild<QLabel *>(QStringLiteral("settingsValue")))
            content = value->text();
        rows << row->findChild<QLabel *>(QStringLiteral("settingsLabel"))->text() + u'|' + content;
    }
    return rows;
}

QRadioButton *SettingsPage::languageChoice(const QString &code) const
{
    return m_content ? m_content->findChild<QRadioButton *>(QStringLiteral("language_") + code) : nullptr;
}

} // namespace larkvale

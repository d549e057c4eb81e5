/*
 * Builds one scrolling column of settings rows and ties it to the settings store and the link
 * controller. Controls write to the store, and the store's watchers write back to the controls, so
 * a value changed elsewhere shows up here too. _buildRow() records its rows in m_rows, and
 * retranslate(), restyle() and shownRows() walk that list. The constructor depends on its order:
 * the rows, spacers and buttons must exist before the first restyle(), retranslate() and update
 * calls.
 */
#include "app/ui/desktop/settings/settings_page.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/account/delete_account_dialog.h"
#include "app/ui/desktop/widget/diagnostics_export.h"
#include "app/ui/format/type_convert.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/failure_notice.h"
#include "app/utils/log_utils.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialog_card.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <stdexcept>
#include <string_view>

namespace larkvale {

namespace {

// Position of "OK" in the button list of the log-out dialog, counted from 0: "Cancel" is 0, "OK"
// is 1.
constexpr int kOk = 1;

} // namespace

// Members are initialized in the order the class declares them, so m_content has to be declared
// before m_column, whose layout is built on it. The value labels start without a parent and get
// one when _buildRow() puts them into a row.
SettingsPage::SettingsPage(AppService *app, LinkCtrl *link, QWidget *parent)
    : QWidget(parent), m_app(state::required(app, "the settings page", "the settings store")),
      m_link(state::required(link, "the settings page", "the link controller")), m_content(new QWidget(this)),
      m_column(new QVBoxLayout(m_content)), m_email(valueLabel()), m_userType(valueLabel()), m_vipExpiry(valueLabel()),
      m_network(valueLabel())
{
    setObjectName(QStringLiteral("settingsPage"));
    // A subclass of QWidget does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // More rows than the window is high for a member: the page scrolls.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the width of the viewport. With the horizontal bar switched off, a wider
    // content would be cut off with no way to reach it.
    scroll->setWidgetResizable(true);
    // Not a stop of its own: Tab goes from control to control, and the area scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
    m_content->setObjectName(QStringLiteral("settingsContent"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_column->addWidget(_buildRow(ui::trKey("Email"), m_email));
    m_column->addWidget(divider());
    m_column->addWidget(_buildRow(ui::trKey("UserType"), m_userType));
    // Kept as a member because updateSession() hides it together with the VIP row; otherwise a
    // stray line would remain below the user type.
    m_vipDivider = divider();
    m_column->addWidget(m_vipDivider);
    m_vipRow = _buildRow(ui::trKey("VIP Expire Date"), m_vipExpiry);
    m_column->addWidget(m_vipRow);
    // Both spacers start at zero height; restyle() gives them their scaled size.
    m_beforeLanguage = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addSpacerItem(m_beforeLanguage);

    // The two language names are fixed: each is written in its own language.
    auto *languages = new QWidget;
    auto *choices = new QHBoxLayout(languages);
    choices->setContentsMargins(0, 0, 0, 0);
    // updateLanguage() reaches this group through m_english->group() to lift the exclusive choice
    // for a moment.
    auto *group = new QButtonGroup(languages);
    for (const auto &[code, name] : {std::pair{"en", "English"}, std::pair{"zh", "中文"}}) {
        auto *choice = new QRadioButton(QString::fromUtf8(name), languages);
        choice->setObjectName(QStringLiteral("language_") + QString::fromLatin1(code));
        choice->setCursor(Qt::PointingHandCursor);
        group->addButton(choice);
        choices->addWidget(choice);
        // Switching from "en" to "zh" emits toggled twice: off for English, which is ignored, and
        // on for Chinese, which is stored. The comparison with the stored code keeps the page's
        // own updateLanguage() from writing back what it has just read.
        connect(choice, &QRadioButton::toggled, this, [this, code = QString::fromLatin1(code)](bool on) {
            if (on && m_app->language() != code)
                m_app->updateLanguage(code);
        });
        (code == std::string_view("en") ? m_english : m_chinese) = choice;
    }
    m_column->addWidget(_buildRow(ui::trKey("Language"), languages));
    m_column->addWidget(divider());
    m_column->addWidget(_buildRow(ui::trKey("Local Network"), m_network));
    m_column->addWidget(divider());
    m_notifications = toggleRow(ui::trKey("Notifications"), "setting_notifications",
                                [this](bool on) { m_app->setNotifications(on); });
    m_startAtLogin = toggleRow(ui::trKey("Start Larkvale when I log in"), "setting_startAtLogin",
                               [this](bool on) { m_app->setStartAtLogin(on); });
    m_connectOnStart = toggleRow(ui::trKey("Connect on start"), "setting_connectOnStart",
                                 [this](bool on) { m_app->setConnectOnStart(on); });
    m_export = new QPushButton;
    m_export->setObjectName(QStringLiteral("exportDiagnostics"));
    m_export->setCursor(Qt::PointingHandCursor);
    connect(m_export, &QPushButton::clicked, this, [this] { chooseReportPath(); });
    m_column->addWidget(_buildRow(ui::trKey("Diagnostics"), m_export));
    m_column->addWidget(divider());
    // Stands between the last divider and the account buttons, which updateSession() shows for a
    // signed-in user.
    m_beforeButtons = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addSpacerItem(m_beforeButtons);
    m_buttons = _buildButtons();
    m_column->addWidget(m_buttons);
    m_column->addStretch();

    restyle();
    // Ends with updateSession(), which is why the session has no first call of its own among these
    // lines.
    retranslate();
    updateLanguage();
    updateAdapter();
    m_app->session.watch(this, [this](const auto &) { updateSession(); });
    const std::pair<state::Observable<bool> *, QCheckBox *> toggles[] = {{&m_app->notifications, m_notifications},
                                                                         {&m_app->startAtLogin, m_startAtLogin},
                                                                         {&m_app->connectOnStart, m_connectOnStart}};
    // The lambda copies the box pointer, because the loop's own names are gone by the time a
    // change arrives.
    for (const auto &[value, box] : toggles) {
        box->setChecked(value->value());
        // A change the store refused (the start at login could not be written) puts the box back.
        value->watch(this, [box = box](bool on) {
            // Without the blocker setChecked() would emit toggled, and the store's setter would be
            // called from within the store's own report.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        });
    }
    m_app->language.watch(this, [this](const auto &) { updateLanguage(); });
    m_link->internetAdapter.watch(this, [this](const auto &) { updateAdapter(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
}

// The shared object name is what the style sheet in restyle() and the search in shownRows() go by.
// Plain text keeps an address or adapter name from being read as markup. The caller has to place
// the label in a row, which then owns it.
QLabel *SettingsPage::valueLabel()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("settingsValue"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Unlike _buildRow(), this adds the row and a divider below it to the column itself, so the order
// of the calls is the order on the page. The returned box belongs to its row.
QCheckBox *SettingsPage::toggleRow(const QString &labelKey, const char *name, std::function<void(bool)> changed)
{
    auto *box = new QCheckBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setCursor(Qt::PointingHandCursor);
    connect(box, &QCheckBox::toggled, this, std::move(changed));
    QWidget *row = _buildRow(labelKey, box);
    // The label names the box, so a click on it toggles too.
    row->findChild<QLabel *>(QStringLiteral("settingsLabel"))->setBuddy(box);
    m_column->addWidget(row);
    m_column->addWidget(divider());
    return box;
}

void SettingsPage::chooseReportPath()
{
    chooseAndExportDiagnostics(this, {m_app, m_link});
}

// Takes the path from the caller, with the same store and controller that chooseReportPath()
// passes on.
bool SettingsPage::exportDiagnostics(const QString &path)
{
    return exportDiagnosticsTo(path, {m_app, m_link});
}

QFrame *SettingsPage::divider()
{
    auto *line = new QFrame(m_content);
    line->setObjectName(QStringLiteral("settingsDivider"));
    line->setFixedHeight(1);
    return line;
}

void SettingsPage::updateSession()
{
    // One copy of the session feeds the whole update, so the rows agree with each other even if
    // the store changes meanwhile.
    const api::Session session = m_app->session();
    const api::UserType userType = session.userType();
    m_email->setText(session.email.value_or(QString()));
    m_userType->setText(AccountTypeConvert::userTypeToString(userType));
    const bool vip = userType == api::UserType::Vip;
    // Cleared for other user types, so the hidden row does not keep an old date.
    m_vipExpiry->setText(vip ? AccountTypeConvert::shortVipExpireDate(session.vip_expired_date.value_or(QString()))
                             : QString());
    m_vipDivider->setVisible(vip);
    m_vipRow->setVisible(vip);
    m_buttons->setVisible(session.signedIn());
}

void SettingsPage::updateLanguage()
{
    // Neither is checked for a language that is not offered.
    const QString code = m_app->language();
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // the two calls. For "zh" English goes off and Chinese on; for "fr" both end up off. The
    // toggled signals still fire, but the button that goes on matches the stored code, so nothing
    // is written.
    m_english->group()->setExclusive(false);
    m_english->setChecked(code == QLatin1String("en"));
    m_chinese->setChecked(code == QLatin1String("zh"));
    m_english->group()->setExclusive(true);
}

void SettingsPage::updateAdapter()
{
    const NetworkAdapter adapter = m_link->internetAdapter();
    // Address and name share one label on two lines; its plain text format keeps the line break.
    m_network->setText(adapter.ipAddress + u'\n' + adapter.name);
}

void SettingsPage::retranslate()
{
    // The row carries its untranslated key as a property, so the text can be looked up again in
    // whatever language is current. The search by object name expects a label in every row of
    // m_rows.
    for (QWidget *row : m_rows) {
        auto *label = row->findChild<QLabel *>(QStringLiteral("settingsLabel"));
        label->setText(ui::tr(row->property("labelKey").toString()));
        // A switch is named by its row.
        if (auto *box = row->findChild<QCheckBox *>())
            box->setAccessibleName(label->text());
    }
    m_export->setText(ui::tr(QStringLiteral("Export diagnostics…")));
    // The user type is a text of the session's value.
    updateSession();
}

void SettingsPage::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    for (QWidget *row : m_rows)
        row->layout()->setContentsMargins(units.wi(20), units.hi(8), units.wi(20), units.hi(8));
    // The parent of the radio button is the widget that holds both choices, and its layout sets
    // the gap between them.
    m_english->parentWidget()->layout()->setSpacing(units.wi(18));
    m_buttons->layout()->setContentsMargins(units.wi(20), 0, units.wi(20), 0);
    m_beforeLanguage->changeSize(0, units.hi(12), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_beforeButtons->changeSize(0, units.hi(24), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer already in a layout takes its new size only after the layout is invalidated.
    m_column->invalidate();
    const int text = qRound(ui::usp(15));
    // One sheet on the content reaches the rows, dividers and labels by object name, so renaming
    // one of these widgets also takes away its look. The text size is the one scaled value in it,
    // hence the new sheet on a change of scale.
    m_content->setStyleSheet(QStringLiteral("#settingsContent { background: white; }"
                                            "#settingsRow { background: #FAFAFA; }"
                                            "#settingsDivider { background: rgba(0, 0, 0, 0.12); border: none; }"
                                            "#settingsLabel, #settingsValue, QRadioButton { color: #1F2430;"
                                            " font-size: %1px; }")
                                 .arg(text));
}

// The row becomes the parent of `content` and so its owner. The stretch pushes the content to the
// right edge. The caller still has to add the row to the column.
QWidget *SettingsPage::_buildRow(const QString &labelKey, QWidget *content)
{
    auto *row = new QWidget(m_content);
    row->setObjectName(QStringLiteral("settingsRow"));
    row->setProperty("labelKey", labelKey);
    row->setAttribute(Qt::WA_StyledBackground);
    auto *label = new QLabel(ui::tr(labelKey), row);
    label->setObjectName(QStringLiteral("settingsLabel"));
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(label);
    layout->addStretch();
    content->setParent(row);
    layout->addWidget(content);
    m_rows << row;
    return row;
}

// This row is not added to m_rows, because the code that walks the list expects a "settingsLabel"
// and there is none here. restyle() sets its margins separately, and the two buttons are given
// their text keys directly.
QWidget *SettingsPage::_buildButtons()
{
    auto *row = new QWidget(m_content);
    auto *layout = new QHBoxLayout(row);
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
    // After the wait no member may be touched, so the code goes on with the local pointer alone.
    // The logout is bound to the store and not to the page, which may close while it runs. Another
    // answer than "OK" ends the coroutine with nothing changed.
    if (co_await ui::Dialogs::show(card) == kOk)
        startBound(app, app->logout(), on_failure::notifyText);
}

// Gives one "label|content" text per row in page order. A row without a value label, such as the
// language row or a switch, ends after the bar: "Language|".
QStringList SettingsPage::shownRows() const
{
    QStringList rows;
    // isHidden() asks for the row's own flag, so the list is right even while the page is not on
    // screen; isVisible() would then be false for all rows. The VIP row drops out this way for
    // other users.
    for (const QWidget *row : m_rows) {
        if (row->isHidden())
            continue;
        QString content;
        if (const auto *value = row->findChild<QLabel *>(QStringLiteral("settingsValue")))
            content = value->text();
        rows << row->findChild<QLabel *>(QStringLiteral("settingsLabel"))->text() + u'|' + content;
    }
    return rows;
}

// Finds the button by the object name given in the constructor: "en" looks for "language_en". A
// code that is not offered gives null.
QRadioButton *SettingsPage::languageChoice(const QString &code) const
{
    return m_content->findChild<QRadioButton *>(QStringLiteral("language_") + code);
}

} // namespace larkvale

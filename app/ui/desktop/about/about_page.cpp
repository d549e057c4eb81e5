/*
 * Shows one centred column of logo, texts, action buttons and a link, and keeps it in step with
 * the language, the design scale and the update controller. The constructor creates the widgets
 * without translated texts or sizes, then connects a watch for each of those sources.
 * retranslate() fills in the texts, restyle() the sizes and the style sheet, and buildUpdateLine()
 * picks what the update line shows. The first two walk m_buttons, which _buildButton() fills, so a
 * button made there needs no further care. Clicks on the documents and the link end in the
 * settings store's open().
 */
#include "app/ui/desktop/about/about_page.h"

#include "app/config/platform_config.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/widget/diagnostics_export.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/app_settings.h"
#include "app/utils/asset_utils.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/ring_spinner.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

namespace {

// The logo, drawn from its vector picture at whatever size the page gives it.
class Logo : public QWidget {
public:
    explicit Logo(QWidget *parent) : QWidget(parent), m_svg(AssetUtils::path(QStringLiteral("icons/ic_logo.svg"))) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is stretched over the whole widget, so its proportions come from restyle(),
        // which gives it the same number of pixels both ways.
        m_svg.render(&p, QRectF(rect()));
    }

private:
    QSvgRenderer m_svg;
};

} // namespace

// Members are initialised in the order of their declaration: m_updateLine has to stay declared
// before m_spinner, which takes it as its parent.
AboutPage::AboutPage(AppService *app, UpdateCtrl *update, QWidget *parent, LinkCtrl *link)
    : QWidget(parent), m_app(state::required(app, "the about page", "the settings store")),
      m_update(state::required(update, "the about page", "the update controller")), m_logo(new Logo(this)),
      m_product(new QLabel(this)), m_version(new QLabel(this)), m_updateLine(new QWidget(this)),
      m_spinner(new ui::RingSpinner(m_updateLine)), m_checkUpdate(nullptr), m_makerSite(new QPushButton(this))
{
    // restyle() selects the product, the version and the maker's link by these object names,
    // spelled out in its style sheet; a changed constant needs the same change there.
    setObjectName(QString::fromLatin1(pageName));
    m_logo->setObjectName(QString::fromLatin1(logoName));
    m_product->setObjectName(QString::fromLatin1(productName));
    m_version->setObjectName(QString::fromLatin1(versionName));
    m_spinner->setObjectName(QString::fromLatin1(updateSpinnerName));
    m_makerSite->setObjectName(QString::fromLatin1(makerSiteName));
    // Plain text keeps QLabel from guessing the format: a name or channel that looks like markup
    // is shown as it is written.
    for (QLabel *label : {m_product, m_version}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
    }

    // The document's address is looked up at each click, not when the button is made; the maker's
    // address below is read once and kept.
    auto *agreement = _buildButton(ui::trKey("User Agreement"),
                                   [this] { open(LocaleString::documentUrl(QStringLiteral("agreement_url"))); });
    agreement->setObjectName(QString::fromLatin1(agreementButtonName));
    auto *privacy = _buildButton(ui::trKey("Privacy Policy"),
                                 [this] { open(LocaleString::documentUrl(QStringLiteral("privacy_url"))); });
    privacy->setObjectName(QString::fromLatin1(privacyButtonName));
    auto *disclaimer = _buildButton(ui::trKey("Disclaimer"),
                                    [this] { open(LocaleString::documentUrl(QStringLiteral("disclaimer_url"))); });
    disclaimer->setObjectName(QString::fromLatin1(disclaimerButtonName));
    // `link` is kept as a plain pointer for later clicks, so when given it has to outlive the
    // page.
    auto *report = _buildButton(ui::trKey("Export diagnostics…"), [this, link] {
        chooseAndExportDiagnostics(this, {m_app, link});
    });
    report->setObjectName(QStringLiteral("exportDiagnostics"));
    // Made as a child of the page like the others, but adding it to the update line's layout below
    // moves it under m_updateLine.
    m_checkUpdate = _buildButton(ui::trKey("Check for updates"),
                                 [this] { startBound(this, m_update->checkUpdate(), on_failure::logOnly); });
    m_checkUpdate->setObjectName(QString::fromLatin1(updateButtonName));

    // The maker's site as a link; a button, so the keyboard reaches it too.
    const QString site = appSettings().value(QString::fromLatin1(setting_keys::makerSite));
    // This button is not in m_buttons, so a language change leaves its text alone and restyle()
    // does not force the common button size on it.
    m_makerSite->setText(site);
    m_makerSite->setAccessibleName(site);
    m_makerSite->setCursor(Qt::PointingHandCursor);
    m_makerSite->setFlat(true);
    connect(m_makerSite, &QPushButton::clicked, this, [this, site] { open(site); });

    // The update line keeps its height while empty, so the column does not jump when a check starts or ends.
    auto *line = new QHBoxLayout(m_updateLine);
    // The line is fixed at 26 units, exactly the height of the button inside it, so a margin would
    // cut into the button.
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_spinner, 0, Qt::AlignCenter);
    line->addWidget(m_checkUpdate, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which centres the
    // column.
    column->addStretch();
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addWidget(m_product);
    column->addWidget(m_version);
    for (QPushButton *b : {agreement, privacy, disclaimer, report})
        column->addWidget(b, 0, Qt::AlignHCenter);
    column->addWidget(m_updateLine);
    column->addWidget(m_makerSite, 0, Qt::AlignHCenter);
    column->addStretch();

    // Qt's default order follows creation, and the maker's link is made before the other buttons;
    // without these calls Tab would reach it first. Each call places its second widget after its
    // first, so the pairs have to run from top to bottom.
    setTabOrder(agreement, privacy);
    setTabOrder(privacy, disclaimer);
    setTabOrder(disclaimer, report);
    setTabOrder(report, m_checkUpdate);
    setTabOrder(m_checkUpdate, m_makerSite);

    m_update->checking.watch(this, [this](bool) { buildUpdateLine(); });
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { restyle(); });
    // These first calls give the page its initial texts, sizes and update line. restyle() uses the
    // layout and m_buttons, so it cannot move above the code that builds them.
    retranslate();
    restyle();
    buildUpdateLine();
}

// The button starts without text or size: both come from its entry in m_buttons when the
// constructor reaches retranslate() and restyle(). A button made after that would stay blank until
// the next change of language or scale.
QPushButton *AboutPage::_buildButton(const QString &labelKey, std::function<void()> action)
{
    auto *button = new QPushButton(this);
    button->setProperty("outlined", true);
    // The style sheet in restyle() selects the action buttons by this property, which leaves the
    // maker's link out.
    button->setProperty("aboutAction", true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, std::move(action));
    m_buttons.append({button, labelKey});
    return button;
}

void AboutPage::buildUpdateLine()
{
    const bool checking = m_update->checking();
    m_spinner->setVisible(checking);
    m_checkUpdate->setVisible(!checking && m_update->newVersion);
}

void AboutPage::retranslate()
{
    const PlatformConfig &platform = PlatformConfig::instance();
    m_product->setText(ui::tr(QStringLiteral("Lark Vale")) + QStringLiteral(" (") + platform.channelId() + u')');
    // Name "1.2.3" with code "45" reads "1.2.3(45)".
    m_version->setText(platform.versionName + u'(' + platform.versionCode + u')');
    for (const auto &[button, key] : m_buttons) {
        button->setText(ui::tr(key));
        button->setAccessibleName(button->text());
    }
    m_spinner->setAccessibleName(ui::tr(QStringLiteral("Check for updates")));
}

void AboutPage::restyle()
{
    const auto &units = ui::DesignUnits::instance();
    m_logo->setFixedSize(units.wi(50), units.wi(50));
    const int spinner = units.wi(26);
    m_spinner->setFixedSize(spinner, spinner);
    // The ring is never thinner than 2: where 2.5 units come to 1.5 the stroke stays at 2, where
    // they come to 3 it is 3.
    m_spinner->setStrokeWidth(std::max(2.0, ui::uw(2.5)));
    for (const auto &entry : m_buttons)
        entry.first->setFixedSize(units.wi(200), units.hi(26));
    m_updateLine->setFixedHeight(units.hi(26));
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout; another
    // layout type has to be changed here too.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(units.hi(8));
    // Each arg() fills the lowest place marker still open, so the calls have to follow %1 to %6.
    // %4 occurs twice, which gives the version text and the action buttons the same size.
    setStyleSheet(QStringLiteral("#aboutProduct { color: %1; font-size: %2px; font-weight: 600; }"
                                 "#aboutVersion { color: %3; font-size: %4px; }"
                                 "QPushButton[aboutAction=\"true\"] { font-size: %4px; font-weight: 600;"
                                 " padding: 0px 8px; }"
                                 "#aboutMakerSite { color: %5; font-size: %6px; font-weight: 600;"
                                 " text-decoration: underline; border: none; background: transparent;"
                                 " padding: 2px 4px; }")
                      .arg(AppTheme::text().name())
                      .arg(qRound(ui::usp(17)))
                      .arg(AppTheme::secondary().name())
                      .arg(qRound(ui::usp(14)))
                      .arg(AppTheme::accentBlue().name())
                      .arg(qRound(ui::usp(15))));
}

void AboutPage::open(const QString &url)
{
    m_app->open(url);
}

} // namespace larkvale

/*
 * Builds a fixed-size card whose body is HTML made from one translated notice. Clicking a link
 * yields a key, which is turned into an address and opened by the app service; the card stays open
 * meanwhile. Agreeing clears the first-run flag and closes the card, while disagreeing only starts
 * the exit call. Texts, fonts, margins and size are all set in one method, which runs once at
 * construction and again whenever the language or the scale changes.
 */
#include "app/ui/widget/agreement_dialog.h"

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace larkvale {

namespace {

// Each key is both the href written into the body and the name passed to the document lookup, so
// the click handler can compare them directly.
const QString kAgreementKey = QStringLiteral("agreement_url");
const QString kPrivacyKey = QStringLiteral("privacy_url");

// Black at 45 % on the white card.
const QString kPlainColour = QStringLiteral("#8c8c8c");

} // namespace

QCoro::Task<void> AgreementDialog::show(AppService *app, VpnApi *vpnApi)
{
    co_await ui::Dialogs::show(new AgreementDialog(app, vpnApi), false);
}

AgreementDialog::AgreementDialog(AppService *app, VpnApi *vpnApi, QWidget *parent)
    : QWidget(parent), m_app(state::required(app, "the agreement", "the settings store")),
      m_vpnApi(state::required(vpnApi, "the agreement", "the VPN bridge")), m_title(new QLabel(this)),
      m_body(new QTextBrowser(this)), m_disagree(new QPushButton(this)), m_agree(new QPushButton(this))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_title->setObjectName(QString::fromLatin1(titleName));
    m_body->setObjectName(QString::fromLatin1(bodyName));
    m_disagree->setObjectName(QString::fromLatin1(disagreeButtonName));
    m_agree->setObjectName(QString::fromLatin1(agreeButtonName));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);

    // Links only report which document they name; the browser itself never follows anything.
    m_body->setOpenLinks(false);
    m_body->setOpenExternalLinks(false);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->viewport()->setAutoFillBackground(false);
    m_body->document()->setDocumentMargin(0);
    connect(m_body, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QString key = link.toString();
        // Links carry keys instead of addresses, so anything but the two known keys is dropped
        // before the lookup.
        if (key != kAgreementKey && key != kPrivacyKey)
            return;
        const QString url = LocaleString::documentUrl(key);
        if (m_app)
            m_app->open(url);
    });

    for (QPushButton *b : {m_disagree, m_agree}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    // The dialog stays: the native side ends the application.
    connect(m_disagree, &QPushButton::clicked, this, [this] {
        if (m_vpnApi)
            startBound(this, m_vpnApi->exitApp(false), on_failure::logOnly);
    });
    connect(m_agree, &QPushButton::clicked, this, [this] {
        // The flag is cleared before the close, so code waiting on show() goes on only after this
        // call was made.
        if (m_app)
            m_app->setFirstRun(false);
        ui::Dialogs::close(this);
    });

    auto *column = new QVBoxLayout(this);
    column->addWidget(m_title);
    // The stretch factor gives the body the height left over by the title and buttons; longer text
    // scrolls inside it.
    column->addWidget(m_body, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_disagree);
    row->addWidget(m_agree);
    column->addLayout(row);

    setTabOrder(m_body, m_disagree);
    setTabOrder(m_disagree, m_agree);
    // Focus given to the dialog itself goes to the "Agree" button.
    setFocusProxy(m_agree);

    // Has to come after the layout is installed, because it casts layout() and sets margins on it.
    retranslate();
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { retranslate(); });
}

QString AgreementDialog::_buildTextSpan(const QString &text)
{
    // Splitting at either bracket makes plain text and names alternate, with names at the odd
    // indexes. "Read 《A》 and 《B》." gives "Read ", "A", " and ", "B" and ".", so A is piece 1 and B
    // is piece 3.
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("[《》]")));
    QString html;
    for (int i = 0; i < pieces.size(); ++i) {
        // The text is shown as written: its own characters never become markup.
        const QString escaped = pieces[i].toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>"));
        // A name's document is chosen by position alone, so each translation must name the
        // agreement first, then the privacy policy, and repeat that order if it names them again.
        // A fifth name would be piece 9 and come out as plain text without its brackets.
        const QString *key = nullptr;
        if (i == 1 || i == 5)
            key = &kAgreementKey;
        else if (i == 3 || i == 7)
            key = &kPrivacyKey;
        // The split removed the brackets, so they are put back around the name. Passing the
        // strings to arg() together fills the markers in one pass, so a "%1" inside the text
        // itself is left alone.
        if (key)
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">《%3》</a>")
                        .arg(*key, AppTheme::primary().name(), escaped);
        else
            html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(kPlainColour, escaped);
    }
    return html;
}

void AgreementDialog::retranslate()
{
    const auto &units = ui::DesignUnits::instance();
    m_title->setText(ui::tr(QStringLiteral("Service Agreement and Privacy Policy")));
    m_disagree->setText(ui::tr(QStringLiteral("Disagree")));
    m_agree->setText(ui::tr(QStringLiteral("Agree")));
    m_disagree->setAccessibleName(m_disagree->text());
    m_agree->setAccessibleName(m_agree->text());
    m_body->setAccessibleName(m_title->text());

    // The spans set only a colour, so the size of the body text comes from this default font and
    // has to be renewed when the scale changes.
    QFont body = font();
    body.setPixelSize(qRound(ui::usp(15)));
    m_body->document()->setDefaultFont(body);
    m_body->setHtml(_buildTextSpan(ui::tr(QStringLiteral("Must Read"))));

    // The constructor installs a QVBoxLayout, which is what makes this cast valid; another layout
    // type there needs a change here.
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(units.wi(22), units.hi(14), units.wi(14), units.hi(8));
    column->setSpacing(units.hi(8));
    // Each arg() fills the lowest marker still left, so the order of the calls must match %1 to
    // %4. The two id selectors repeat the object names from the header.
    setStyleSheet(QStringLiteral("#agreementTitle { color: %1; font-size: %2px; font-weight: 600; }"
                                 "#agreementBody { background: transparent; }"
                                 "QPushButton { color: %3; font-size: %4px; font-weight: 600; border: none;"
                                 " padding: 8px 14px; border-radius: 6px; background: transparent; }"
                                 "QPushButton:hover { background: rgba(80, 120, 219, 0.10); }")
                      .arg(AppTheme::text().name())
                      .arg(qRound(ui::usp(18)))
                      .arg(AppTheme::primary().name())
                      .arg(qRound(ui::usp(16))));
    setFixedSize(units.wi(440), units.hi(260));
}

} // namespace larkvale

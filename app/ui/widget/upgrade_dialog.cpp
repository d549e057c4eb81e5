/*
 * Builds the upgrade card as a plain widget and hands it to the dialog layer, whose completion
 * ends the coroutine. One lambda sets the translated texts, the font sizes and the card's size; it
 * runs once during building and again at each change of language or scale. "Later" closes the
 * card, while "Upgrade" only opens the download address and leaves the card where it is.
 */
#include "app/ui/widget/upgrade_dialog.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/url_utils.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkvale {

namespace {

// The dialog's content: title, three left-aligned lines, "Later" and "Upgrade". Texts follow the language.
QWidget *makeUpgradeContent(const api::VersionInfo &current, const api::VersionInfo &latest)
{
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(UpgradeDialog::dialogName));
    card->setMinimumWidth(ui::DesignUnits::instance().wi(300));
    card->setMaximumWidth(ui::DesignUnits::instance().wi(460));

    auto *title = new QLabel(card);
    title->setObjectName(QStringLiteral("upgradeTitle"));
    auto *currentLine = new QLabel(card);
    currentLine->setObjectName(QStringLiteral("upgradeCurrent"));
    auto *newLine = new QLabel(card);
    newLine->setObjectName(QStringLiteral("upgradeNew"));
    // Set once and left out of the lambda below, since the notes are not a translatable string. An
    // absent message leaves the label empty.
    auto *notes = new QLabel(latest.message.value_or(QString()), card);
    notes->setObjectName(QStringLiteral("upgradeMessage"));
    notes->setWordWrap(true);
    // Release notes are shown as they came, never interpreted as markup.
    notes->setTextFormat(Qt::PlainText);
    for (QLabel *l : {title, currentLine, newLine, notes})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *later = new QPushButton(card);
    later->setObjectName(QString::fromLatin1(UpgradeDialog::laterButtonName));
    auto *upgrade = new QPushButton(card);
    upgrade->setObjectName(QString::fromLatin1(UpgradeDialog::upgradeButtonName));
    for (QPushButton *b : {later, upgrade}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 16, 12);
    column->setSpacing(8);
    column->addWidget(title);
    column->addWidget(currentLine);
    column->addWidget(newLine);
    column->addWidget(notes);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(later);
    row->addWidget(upgrade);
    column->addSpacing(6);
    column->addLayout(row);

    // The lambda below runs long after this function has returned, so it captures these copies and
    // not the two references passed in. An absent name becomes an empty string.
    const QString currentName = current.version_name.value_or(QString());
    const QString latestName = latest.version_name.value_or(QString());
    // Captures by value: the widget pointers and the strings are locals that are gone when a later
    // language or scale change calls this.
    auto retranslate = [=] {
        title->setText(ui::tr(QStringLiteral("Upgrade Tips")));
        currentLine->setText(ui::tr(QStringLiteral("Current version")) + QStringLiteral(" : ") + currentName);
        newLine->setText(ui::tr(QStringLiteral("New version")) + QStringLiteral(" : ") + latestName);
        later->setText(ui::tr(QStringLiteral("Later")));
        upgrade->setText(ui::tr(QStringLiteral("Upgrade")));
        const int text = qRound(ui::usp(14));
        const int button = qRound(ui::usp(16));
        // The theme colour replaces "@primary" first, then the three numbers fill %1 to %3 in that
        // order. The title keeps its own colour and size because an id selector outranks the
        // QLabel rule.
        card->setStyleSheet(
            AppTheme::sheet(QStringLiteral("#upgradeTitle { color: #1F2430; font-size: %1px; font-weight: 600; }"
                                           "QLabel { color: #4A4F5C; font-size: %2px; }"
                                           "QPushButton { color: @primary; font-size: %3px; border: none;"
                                           " padding: 8px 14px; background: transparent; }"))
                .arg(qRound(ui::usp(17)))
                .arg(text)
                .arg(button));
        // New texts and font sizes change the space needed, so the card is fitted again within its
        // width limits.
        card->adjustSize();
    };
    retranslate();
    ui::Translator::instance().localeChanged.watch(card, retranslate);
    ui::DesignUnits::instance().scaleChanged.watch(card, retranslate);

    // With the card as context, Qt drops the connection when the card is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(later, &QPushButton::clicked, card, [card] { ui::Dialogs::close(card); });
    const QString url = latest.url.value_or(QString());
    // The dialog stays open so the user can still pick "Later" after the browser opened.
    QObject::connect(upgrade, &QPushButton::clicked, card, [card, url] {
        // An offer without an address leaves the button without effect, and the dialog stays open.
        if (url.isEmpty())
            return;
        startBound(card, UrlUtils::openUrl(url), on_failure::logOnly);
    });
    return card;
}

} // namespace

// Both arguments are taken by value, so the coroutine keeps its own copies and does not depend on
// how long the caller's objects live.
QCoro::Task<void> UpgradeDialog::show(api::VersionInfo current, api::VersionInfo latest)
{
    co_await ui::Dialogs::show(makeUpgradeContent(current, latest), true);
}

} // namespace larkvale

/*
 * Builds the card from translation keys and keeps the keys, so the same texts can be looked up
 * again in another language. The constructor lays out empty labels and buttons, and retranslate()
 * fills them, once at the end and again on each locale change. A click goes to Dialogs::close,
 * which finds the dialog by walking up from this card.
 */
#include "platform/ui/dialog_card.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkvale::ui {

DialogCard::DialogCard(QString titleKey, QString messageKey, QStringList actionKeys, QWidget *parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_messageKey(std::move(messageKey)),
      m_actionKeys(std::move(actionKeys)), m_title(new QLabel(this)), m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("dialogCard"));
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_message->setObjectName(QStringLiteral("dialogMessage"));
    m_message->setWordWrap(true);
    // Messages may come from the service: shown as text, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    // Without a title key the label is hidden, so the layout leaves no gap above the message.
    m_title->setVisible(!m_titleKey.isEmpty());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 16, 12);
    column->setSpacing(12);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch();
    for (int i = 0; i < m_actionKeys.size(); ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("dialogAction%1").arg(i));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        // The button's position is the dialog's result: with two keys, the first answers 0 and the
        // second 1.
        connect(button, &QPushButton::clicked, this, [this, i] { Dialogs::close(this, i); });
        row->addWidget(button);
        m_actions << button;
    }
    column->addLayout(row);
    setAccent(QColor(0x50, 0x78, 0xDB));
    setMinimumWidth(320);
    setMaximumWidth(460);
    retranslate();
    Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
}

void DialogCard::setAccent(QColor color)
{
    // Only the button text takes the accent; the hover tint stays fixed. Each call replaces the
    // whole sheet, so the other rules must be repeated here.
    setStyleSheet(QStringLiteral("#dialogTitle { color: #1F2430; font-size: 17px; font-weight: 600; }"
                                 "#dialogMessage { color: #4A4F5C; font-size: 14px; }"
                                 "QPushButton { color: %1; font-size: 15px; font-weight: 600; border: none;"
                                 " padding: 8px 14px; border-radius: 6px; background: transparent; }"
                                 "QPushButton:hover { background: rgba(80, 120, 219, 0.10); }")
                      .arg(color.name()));
}

QPushButton *DialogCard::action(int index) const
{
    // An index outside the row gives a null pointer, since value() falls back to a default.
    return m_actions.value(index);
}

void DialogCard::retranslate()
{
    m_title->setText(ui::tr(m_titleKey));
    m_message->setText(ui::tr(m_messageKey));
    for (int i = 0; i < m_actions.size(); ++i)
        m_actions[i]->setText(ui::tr(m_actionKeys[i]));
    adjustSize();
}

} // namespace larkvale::ui

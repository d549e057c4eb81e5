/*
 * Draws a failed load as a picture, a text and a button that calls the owner's retry function. The
 * message is kept as it was given, so retranslate can run at any time and decide again between it
 * and the default text. Language changes go through retranslate, scale changes through rescale,
 * and each resize decides whether there is room for the picture.
 */
#include "app/ui/desktop/widget/error_widget.h"

#include "app/ui/desktop/widget/status_picture.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace larkvale {

CustomErrorWidget::CustomErrorWidget(std::optional<QString> message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_retry(std::move(retry)), m_picture(new StatusPicture(this)),
      m_text(new QLabel(this)), m_button(new QPushButton(this))
{
    setObjectName(QStringLiteral("errorWidget"));
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setAlignment(Qt::AlignCenter);
    // A given message can be of any length; wrapping lets a long one take more lines instead of
    // widening the view.
    m_text->setWordWrap(true);
    m_button->setObjectName(QStringLiteral("retryButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    auto *shadow = new QGraphicsDropShadowEffect(m_button);
    shadow->setColor(AppTheme::lightBlue());
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(10);
    // The button takes ownership of the effect, so the shadow is never deleted by hand.
    m_button->setGraphicsEffect(shadow);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The owner's load state decides what is drawn next; this view stays as it is.
        if (m_retry)
            m_retry();
    });

    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch();
    retranslate();
    rescale();
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

// The sum below repeats the constructor's column: its spacings of 10 and 14 and its margins of 4 +
// 4, so a change there must be made here too. With size hints of 40, 20 and 30 it gives 122: at
// height 122 the picture shows, at 121 it is hidden.
void CustomErrorWidget::resizeEvent(QResizeEvent *event)
{
    // In a small area (the link page's info strip) the picture gives way, so text and "Retry" stay whole.
    const int needed =
        m_picture->sizeHint().height() + 10 + m_text->sizeHint().height() + 14 + m_button->sizeHint().height() + 8;
    m_picture->setVisible(height() >= needed);
    QWidget::resizeEvent(event);
}

void CustomErrorWidget::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    retranslate();
}

// An empty string still counts as a given message; the default text needs an absent one.
void CustomErrorWidget::retranslate()
{
    m_text->setText(m_message ? *m_message : ui::tr(QStringLiteral("Request Error")));
    m_button->setText(ui::tr(QStringLiteral("Retry")));
}

void CustomErrorWidget::rescale()
{
    m_text->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                              .arg(AppTheme::primary().name())
                              .arg(qRound(ui::usp(14))));
    // Each arg call fills the lowest-numbered marker left, so the calls must keep the order %1 to
    // %6.
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                           " border-radius: 3px; font-size: %2px; padding: %3px %4px; }"
                                           "QPushButton:hover { background: %5; }"
                                           "QPushButton:pressed { background: %6; }")
                                .arg(AppTheme::primary().name())
                                .arg(qRound(ui::usp(15)))
                                .arg(qRound(ui::uh(5)))
                                .arg(qRound(ui::uw(22)))
                                .arg(AppTheme::primary().lighter(108).name())
                                .arg(AppTheme::primary().darker(110).name()));
}

} // namespace larkvale

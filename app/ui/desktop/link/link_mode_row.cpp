/*
 * Draws one connection mode as a card that can be clicked or chosen by key. A choice is only
 * reported through the chosen signal; the mark changes when the owner calls setSelected(). The
 * labels hold the texts, which stay empty until setLanguage() has run, while paintEvent() derives
 * the border from m_selected and the focus, so a change of either has to call update(). rescale()
 * redoes the sizes, fonts and check mark for the current scale.
 */
#include "app/ui/desktop/link/link_mode_row.h"

#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/network_image.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace larkvale {

LinkModeRow::LinkModeRow(api::AclConfig config, bool selected, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_selected(selected), m_icon(new ui::NetworkImage({}, this)),
      m_name(new QLabel(this)), m_check(new QLabel(this)), m_desc(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    // Focus by Tab as well as by click; without it keyPressEvent() would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    m_name->setObjectName(QString::fromLatin1(nameLabelName));
    m_desc->setObjectName(QString::fromLatin1(descLabelName));
    m_check->setObjectName(QString::fromLatin1(checkName));
    for (QLabel *l : {m_name, m_desc})
        l->setTextFormat(Qt::PlainText);
    m_desc->setWordWrap(true);
    // Read from the member, because the config parameter has been moved from by now.
    if (m_config.mode && m_config.mode->icon)
        m_icon->setUrl(QUrl(*m_config.mode->icon));

    // Elevation: a soft shadow under the card.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 60));
    shadow->setOffset(0, 2);
    // The widget takes ownership of the effect. rescale() finds it again through graphicsEffect()
    // to set its blur radius.
    setGraphicsEffect(shadow);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    // The name takes the spare width, which pushes the check mark to the right edge.
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_check);
    text->addLayout(nameRow);
    text->addWidget(m_desc);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(text, 1);
    // Initialising m_selected does not touch the mark or the accessible description; this call
    // brings them in line with it.
    setSelected(selected);
    rescale();
}

void LinkModeRow::setSelected(bool selected)
{
    m_selected = selected;
    m_check->setVisible(selected);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void LinkModeRow::setLanguage(const QString &language)
{
    const auto &mode = m_config.mode;
    // A config without a mode, or a mode without a text for this language, leaves the label empty.
    m_name->setText(mode ? mode->name(language).value_or(QString()) : QString());
    m_desc->setText(mode ? mode->desc(language).value_or(QString()) : QString());
    setAccessibleName(m_name->text());
}

void LinkModeRow::rescale()
{
    const auto &units = ui::DesignUnits::instance();
    const int icon = units.wi(25);
    m_icon->setFixedSize(icon, icon);
    const int check = units.wi(20);
    // The pixmap has a fixed size and is made for the screen's pixel ratio, so it is made anew
    // here instead of being stretched.
    m_check->setPixmap(AppIcons::pixmap(AppIcons::CheckCircle, AppTheme::primary(), check, devicePixelRatioF()));
    m_check->setFixedSize(check, check);
    layout()->setContentsMargins(units.wi(12), units.hi(8), units.wi(12), units.hi(8));
    static_cast<QHBoxLayout *>(layout())->setSpacing(units.wi(12));
    m_name->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: bold;")
                              .arg(AppTheme::primary().name())
                              .arg(qRound(ui::usp(15))));
    m_desc->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(AppTheme::secondary().name()).arg(qRound(ui::usp(12))));
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect()))
        shadow->setBlurRadius(units.w(10));
}

void LinkModeRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = ui::DesignUnits::instance().w(10);
    QPainterPath card;
    // The half-pixel inset keeps the one-pixel border inside the widget: on a card 100 wide the
    // path runs from 0.5 to 99.5, and the pen covers 0 to 1 and 99 to 100.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(card, Qt::white);
    // Selection wins over focus, so a selected card looks the same with and without focus. A
    // border left transparent has alpha 0 and is not drawn.
    QColor border = Qt::transparent;
    if (m_selected)
        border = AppTheme::primary();
    else if (hasFocus())
        border = AppTheme::lightBlue();
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.drawPath(card);
    }
}

void LinkModeRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, even outside its bounds. The position
    // test lets the user drag off the card to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit chosen();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LinkModeRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit chosen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LinkModeRow::focusInEvent(QFocusEvent *event)
{
    // The border depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void LinkModeRow::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

} // namespace larkvale

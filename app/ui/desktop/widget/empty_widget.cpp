/*
 * Builds the centred picture and text that stand for an empty result. Words and font size are set
 * apart, so a language change leaves the style sheet alone and a scale change leaves the text
 * alone. The constructor applies both once and then subscribes to later changes.
 */
#include "app/ui/desktop/widget/empty_widget.h"

#include "app/ui/desktop/widget/status_picture.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/translator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace larkvale {

CustomEmptyWidget::CustomEmptyWidget(QWidget *parent) : QWidget(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("emptyWidget"));
    m_text->setObjectName(QStringLiteral("emptyText"));
    m_text->setAlignment(Qt::AlignCenter);
    auto *column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which keeps the group in
    // the middle.
    column->addStretch();
    column->addWidget(new StatusPicture(this), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch();
    retranslate();
    rescale();
    ui::Translator::instance().localeChanged.watch(this, [this] { retranslate(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

void CustomEmptyWidget::retranslate()
{
    m_text->setText(ui::tr(QStringLiteral("No data found")));
}

void CustomEmptyWidget::rescale()
{
    m_text->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                              .arg(AppTheme::primary().name())
                              .arg(qRound(ui::usp(14))));
}

} // namespace larkvale

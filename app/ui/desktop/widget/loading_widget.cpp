/*
 * Centres a spinner in the view and sizes it in design units, again on each scale change.
 */
#include "app/ui/desktop/widget/loading_widget.h"

#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/ring_spinner.h"

#include <QGridLayout>

namespace larkvale {

CustomLoadingWidget::CustomLoadingWidget(QWidget *parent)
    : QWidget(parent), m_spinner(new ui::RingSpinner(this, AppTheme::primary()))
{
    setObjectName(QStringLiteral("loadingWidget"));
    m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    rescale();
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

void CustomLoadingWidget::rescale()
{
    // One value serves as width and height, so the ring stays round.
    const int side = ui::DesignUnits::instance().wi(36);
    m_spinner->setFixedSize(side, side);
    // The stroke never gets thinner than 2: if uw(3.5) comes to 1.75, 2.0 is used.
    m_spinner->setStrokeWidth(std::max(2.0, ui::uw(3.5)));
}

} // namespace larkvale

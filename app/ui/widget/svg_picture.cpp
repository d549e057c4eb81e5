/*
 * Loads an SVG from the application's assets once, at construction, and stretches it over the
 * widget's whole rectangle at each repaint.
 */
#include "app/ui/widget/svg_picture.h"

#include "app/utils/asset_utils.h"

#include <QPainter>

namespace larkvale {

SvgPicture::SvgPicture(const QString &asset, QWidget *parent)
    : QWidget(parent), m_renderer(AssetUtils::path(asset))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&painter, QRectF(rect()));
}

} // namespace larkvale

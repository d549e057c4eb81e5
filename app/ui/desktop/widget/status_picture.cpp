/*
 * Reads the picture once and keeps it at full size as the source for every later redraw.
 */
#include "app/ui/desktop/widget/status_picture.h"

#include "app/utils/asset_utils.h"
#include "platform/ui/design_units.h"
#include "platform/ui/picture_preload.h"

namespace larkvale {

StatusPicture::StatusPicture(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("statusPicture"));
    setAlignment(Qt::AlignCenter);
    m_source = QPixmap::fromImage(ui::PicturePreload::read(AssetUtils::path(QStringLiteral("images/empty.png"))));
    rescale();
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

void StatusPicture::rescale()
{
    const int height = ui::DesignUnits::instance().hi(40);
    setFixedHeight(height);
    // A missing picture leaves an empty band of the same height rather than shifting the text.
    if (!m_source.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Scaled in device pixels and then marked with the ratio: height 40 at ratio 1.5 gives a
        // 60-pixel picture shown 40 high, and sharp. Starting from m_source each time avoids
        // adding up scaling losses.
        QPixmap scaled = m_source.scaledToHeight(qRound(height * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        setPixmap(scaled);
    }
}

} // namespace larkvale

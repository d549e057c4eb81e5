/*
 * Asks the shared ImageCache for the picture at an address and paints whatever the cache holds for
 * it, repainting when the cache reports that address loaded.
 */
#include "platform/ui/network_image.h"

#include "platform/ui/image_cache.h"

#include <QPainter>

namespace larkvale::ui {

NetworkImage::NetworkImage(const QUrl &url, QWidget *parent) : QWidget(parent)
{
    ImageCache::instance().loaded.watch(this, [this](const QUrl &loaded) {
        if (loaded == m_url)
            update();
    });
    setUrl(url);
}

void NetworkImage::setUrl(const QUrl &url)
{
    m_url = url;
    ImageCache::instance().request(url);
    update();
}

bool NetworkImage::hasImage() const
{
    return !ImageCache::instance().cached(m_url).isNull();
}

void NetworkImage::paintEvent(QPaintEvent *)
{
    const QImage image = ImageCache::instance().cached(m_url);
    if (image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 200x100 image in a 100x100 widget becomes 100x50 and is drawn at y = 25.
    const QSize s = image.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image);
}

} // namespace larkvale::ui

#include "platform/ui/image_cache.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace larkvale::ui {

ImageCache::ImageCache() = default;

ImageCache &ImageCache::instance()
{
    static ImageCache cache;
    return cache;
}

QNetworkAccessManager *ImageCache::manager()
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    return m_manager;
}

void ImageCache::request(const QUrl &url)
{
    if (!url.isValid() || m_images.contains(url) || m_pending.contains(url))
        return;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("data")) {
        emit failed(url);
        return;
    }
    m_pending.insert(url);
    QNetworkRequest req(url);
    req.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = manager()->get(req);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        QImage image;
        if (reply->error() == QNetworkReply::NoError && image.loadFromData(reply->readAll()) && !image.isNull()) {
            m_images.insert(url, QPixmap::fromImage(image));
            emit loaded(url);
            return;
        }
        emit failed(url);
    });
}

} // namespace larkvale::ui

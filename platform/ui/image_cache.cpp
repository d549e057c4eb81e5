#include "platform/ui/image_cache.h"

#include "platform/state/scope.h"
#include "platform/ui/picture_preload.h"

#include <QPointer>

#include <algorithm>

namespace larkvale::ui {

ImageCache::ImageCache() = default;

ImageCache &ImageCache::instance()
{
    return state::Scope::get<ImageCache>();
}

QImage ImageCache::cached(const QUrl &url) const
{
    const QImage *image = m_images.object(url);
    return image ? *image : QImage();
}

void ImageCache::request(const QUrl &url)
{
    if (!url.isValid() || m_images.contains(url) || m_pending.contains(url))
        return;
    const QString scheme = url.scheme().toLower();
    if (!m_fetcher || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failed.notify(url);
        return;
    }
    m_pending.insert(url);
    QCoro::connect(fetch(url), this, [] {});
}

QCoro::Task<void> ImageCache::fetch(QUrl url)
{
    QPointer<ImageCache> self(this);
    QByteArray bytes;
    bool ok = true;
    try {
        bytes = co_await m_fetcher(url, maxImageBytes);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    m_pending.remove(url);
    QImage image;
    // The name's suffix is the first guess at the format, so the decoders of other formats are not loaded only to
    // be asked; content that does not match it is decoded by what it is.
    const QByteArray format = PicturePreload::formatOf(url.path());
    if (ok && !format.isEmpty())
        image.loadFromData(bytes, format.constData());
    if (ok && image.isNull())
        image.loadFromData(bytes);
    if (ok && !image.isNull()) {
        // Cost in KiB of the decoded picture, so the cap holds whatever the file's compression.
        const qint64 cost = std::max<qint64>(1, image.sizeInBytes() / 1024);
        m_images.insert(url, new QImage(std::move(image)), int(std::min<qint64>(cost, m_images.maxCost())));
        loaded.notify(url);
        co_return;
    }
    failed.notify(url);
}

} // namespace larkvale::ui

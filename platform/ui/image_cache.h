#pragma once
// Pictures fetched from web addresses, kept in memory by address; a failed fetch is forgotten, never shown.

#include "platform/state/broadcast.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace larkvale::ui {

class ImageCache : public QObject {
    Q_OBJECT
public:
    // Fetches the bytes at an address, at most maxBytes of them; throws on any failure. The application plugs in
    // its one HTTP client, so pictures share its trust, its time-outs and its logging.
    using Fetcher = std::function<QCoro::Task<QByteArray>(QUrl url, qint64 maxBytes)>;

    // A picture file larger than this is not shown.
    static constexpr qint64 maxImageBytes = 2 * 1024 * 1024;
    // Decoded pictures kept, in bytes; the least recently used go first.
    static constexpr qint64 maxCacheBytes = 32 * 1024 * 1024;

    // The cache of the current scope.
    static ImageCache &instance();
    ImageCache();

    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }

    // The cached picture, or a null image.
    QImage cached(const QUrl &url) const;
    // Starts a fetch unless the picture is cached or already on its way; answers through loaded or failed.
    void request(const QUrl &url);
    void clear() { m_images.clear(); }

    Broadcast<QUrl> loaded;
    Broadcast<QUrl> failed;

private:
    QCoro::Task<void> fetch(QUrl url);

    QCache<QUrl, QImage> m_images{int(maxCacheBytes / 1024)};
    QSet<QUrl> m_pending;
    Fetcher m_fetcher;
};

} // namespace larkvale::ui

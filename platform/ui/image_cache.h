#pragma once
// Pictures fetched from web addresses, kept in memory by address; a failed fetch is forgotten, never shown.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;

namespace larkvale::ui {

class ImageCache : public QObject {
    Q_OBJECT
public:
    static ImageCache &instance();

    // The cached picture, or a null pixmap.
    QPixmap cached(const QUrl &url) const { return m_images.value(url); }
    // Starts a fetch unless the picture is cached or already on its way; answers with loaded() or failed().
    void request(const QUrl &url);
    void clear() { m_images.clear(); }

    // Test seam and sharing: the manager used for fetches (a private one by default).
    void setNetworkAccessManager(QNetworkAccessManager *manager) { m_manager = manager; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    void loaded(const QUrl &url);
    void failed(const QUrl &url);

private:
    ImageCache();
    QNetworkAccessManager *manager();

    QHash<QUrl, QPixmap> m_images;
    QSet<QUrl> m_pending;
    QNetworkAccessManager *m_manager = nullptr;
    int m_timeoutMs = 15000;
};

} // namespace larkvale::ui

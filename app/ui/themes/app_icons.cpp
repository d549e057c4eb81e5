/*
 * Draws icons as characters of a font registered at run time. Each drawing call needs the font's
 * family name, which is looked up at the first request and then kept for the process, so a file
 * path has to be stored before that.
 */
#include "app/ui/themes/app_icons.h"

#include <QFontDatabase>
#include <QPainter>

namespace larkvale {

namespace {

QString &fontFile()
{
    static QString path;
    return path;
}

QString family()
{
    // Loaded once per process. The embedded copy would be read whole, twice (once by the font database, once by
    // FreeType); a file on disk is mapped.
    static const QString loaded = [] {
        int id = fontFile().isEmpty() ? -1 : QFontDatabase::addApplicationFont(fontFile());
        // A missing or unusable file gives -1, and the embedded font is tried next. If that fails
        // too, the family name stays empty.
        if (id < 0)
            id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return loaded;
}

} // namespace

void AppIcons::useFontFile(const QString &path)
{
    fontFile() = path;
}

QFont AppIcons::font(int pixelSize)
{
    QFont f(family());
    // Qt rejects pixel sizes of zero or less, so 0 becomes 1.
    f.setPixelSize(qMax(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap AppIcons::pixmap(Glyph glyph, const QColor &color, int size, qreal devicePixelRatio)
{
    // Size 24 at ratio 2.0 allocates 48 by 48 pixels, while painting still uses coordinates 0 to
    // 24.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return pm;
}

QIcon AppIcons::icon(Glyph glyph, const QColor &color, int size)
{
    QIcon icon;
    icon.addPixmap(pixmap(glyph, color, size, 1.0));
    icon.addPixmap(pixmap(glyph, color, size, 2.0));
    return icon;
}

} // namespace larkvale

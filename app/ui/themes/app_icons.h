#pragma once
// The one place icons come from: glyphs of the Material icon font, from a file beside the client when there is one
// (mapped, so only the glyphs drawn are read), otherwise the copy embedded in the library.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace larkvale {

class AppIcons {
public:
    // Code points of the glyphs the screens use.
    enum Glyph : char16_t {
        Person = 0xe7fd,
        Lock = 0xe897,
        CheckCircle = 0xe86c,
        Cancel = 0xe5c9,
        Info = 0xe88e,
        Close = 0xe5cd,
        Check = 0xe5ca,
        Power = 0xe8ac,
        Pause = 0xe034,
        Play = 0xe037,
        ChevronRight = 0xe5cc,
        ArrowBack = 0xe5c4,
        Refresh = 0xe5d5,
        CloudDownload = 0xe2c0,
        CloudUpload = 0xe2c3,
        ArrowDownward = 0xe5db,
        ArrowUpward = 0xe5d8,
    };

    // The font file to use instead of the embedded copy; read when the first icon is drawn, so set it before.
    static void useFontFile(const QString &path);
    // The icon font at a pixel size; falls back to the default font when the resource is missing.
    static QFont font(int pixelSize);
    // The glyph drawn in `color` on a transparent square of `size` device-independent pixels.
    static QPixmap pixmap(Glyph glyph, const QColor &color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(Glyph glyph, const QColor &color, int size);
};

} // namespace larkvale

#include "platform/ui/picture_preload.h"

#include <QColor>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using larkvale::ui::PicturePreload;

namespace {

QImage pattern()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 6, y * 8, (x + y) % 2 ? 255 : 0, 255 - x));
    }
    return image;
}

QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Preloaded or not, taken once or again, the page gets the file's own pixels; a file that cannot be read gives a
// null picture either way.
TEST(PicturePreload, GivesTheFilesPixelsWhetherPreloadedOrNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("map.png"));
    const QImage original = pattern();
    ASSERT_TRUE(original.save(file));

    PicturePreload::start(file);
    PicturePreload::start(file);
    EXPECT_EQ(comparable(PicturePreload::take(file)), original);
    // Taken: the next take decodes it again.
    EXPECT_EQ(comparable(PicturePreload::take(file)), original);

    EXPECT_EQ(comparable(PicturePreload::read(file)), original);

    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    PicturePreload::start(missing);
    EXPECT_TRUE(PicturePreload::take(missing).isNull());
    EXPECT_TRUE(PicturePreload::take(missing).isNull());
    EXPECT_TRUE(PicturePreload::read(missing).isNull());
}

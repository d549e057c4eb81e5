#include "platform/ui/picture_preload.h"

#include "platform/state/scope.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <future>

namespace larkvale::ui {

namespace {

// Per scope; a scope that ends with a decoding still running waits for it.
struct Pending {
    QHash<QString, std::shared_future<QImage>> pictures;
};

QHash<QString, std::shared_future<QImage>> &pending()
{
    return state::Scope::get<Pending>().pictures;
}

} // namespace

void PicturePreload::start(const QString &path)
{
    if (path.isEmpty() || pending().contains(path))
        return;
    // QImage, unlike QPixmap, may be made off the UI thread.
    pending().insert(path, std::async(std::launch::async, [path] { return read(path); }).share());
}

QImage PicturePreload::take(const QString &path)
{
    const auto found = pending().find(path);
    if (found == pending().end())
        return read(path);
    const QImage image = found->get();
    pending().erase(found);
    return image;
}

QImage PicturePreload::read(const QString &path)
{
    QImageReader reader(path, formatOf(path));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QByteArray PicturePreload::formatOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower().toLatin1();
}

} // namespace larkvale::ui

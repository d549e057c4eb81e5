#include "platform/ui/picture_preload.h"

#include "platform/state/scope.h"

#include <QHash>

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
    pending().insert(path, std::async(std::launch::async, [path] { return QImage(path); }).share());
}

QImage PicturePreload::take(const QString &path)
{
    const auto found = pending().find(path);
    if (found == pending().end())
        return QImage(path);
    const QImage image = found->get();
    pending().erase(found);
    return image;
}

} // namespace larkvale::ui

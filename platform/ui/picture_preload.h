#pragma once
// Picture files decoded on a worker thread ahead of need: a page that shows one takes it ready instead of decoding
// it on the UI thread while the window waits for its first frame.

#include <QImage>
#include <QString>

namespace larkvale::ui {

class PicturePreload {
public:
    // Starts decoding the file unless it is already decoding or decoded and not yet taken.
    static void start(const QString &path);
    // The picture in the file: the preloaded one (once its decoding has ended), else decoded now. A file that cannot
    // be decoded gives a null image. What is taken is no longer held here.
    static QImage take(const QString &path);
    // The picture in one of the application's own files, decoded now in the format its name gives. By name alone:
    // asked to guess, Qt loads every image plugin to ask each one whether it wants the file.
    static QImage read(const QString &path);
    // The image format that a file's name gives (its suffix, in lower case); empty when it has none.
    static QByteArray formatOf(const QString &path);
};

} // namespace larkvale::ui

// The application library's entry: the host calls it once with the channels and the view to draw into.

#include "platform/engine/app_entry.h"
#include "app/main/app_runtime.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

extern "C" int larkvale_app_main(larkvale::engine::BinaryMessenger *messenger, QWidget *view,
                                 const QStringList *arguments)
{
    if (!messenger || !view || !arguments)
        return 1;
    new larkvale::AppRuntime(view->window(), view);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    auto *layout = new QVBoxLayout(view);
    auto *title = new QLabel(QStringLiteral("Larkvale"), view);
    title->setObjectName(QStringLiteral("productName"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    return 0;
}

#include "app/ui/themes/app_theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QSet>

namespace larkvale {

QPalette AppTheme::light()
{
    QPalette p;
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, listBackground());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, primary());
    p.setColor(QPalette::PlaceholderText, secondary());
    p.setColor(QPalette::ToolTipBase, text());
    p.setColor(QPalette::ToolTipText, Qt::white);
    return p;
}

QString AppTheme::styleSheet()
{
    return QStringLiteral("QPushButton[outlined=\"true\"] { color: %1; border: 1px solid %1; border-radius: 6px;"
                          " padding: 6px 14px; background: white; }"
                          "QPushButton[outlined=\"true\"]:hover { background: rgba(80, 120, 219, 0.08); }")
        .arg(primary().name());
}

QString AppTheme::sheet(QString css)
{
    return css.replace(QLatin1String("@primary"), primary().name());
}

QFont AppTheme::font()
{
    QFont f;
    // The system's UI faces first; the CJK face covers Chinese where the first ones have no glyphs. Larkvale Sans
    // is that CJK face cut to the client's own characters: it draws them the same from a fraction of the memory,
    // and whatever it lacks falls through to the full face after it. Its Latin part (with the product's name) and
    // its CJK part are two faces, so that an English session never opens the larger one.
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Larkvale Sans"),
                   QStringLiteral("Larkvale Sans CJK"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(14);
    return f;
}

void AppTheme::useFontDir(const QString &dir)
{
    static QSet<QString> added;
    if (dir.isEmpty())
        return;
    for (const char *name : {"LarkvaleSans-Regular.otf", "LarkvaleSans-Bold.otf", "LarkvaleSansCJK-Regular.otf",
                             "LarkvaleSansCJK-Bold.otf"}) {
        const QString file = dir + u'/' + QLatin1String(name);
        if (!added.contains(file) && QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
            added.insert(file);
    }
}

void AppTheme::apply(QApplication &app)
{
    app.setFont(font());
    app.setPalette(light());
    app.setStyleSheet(styleSheet());
}

} // namespace larkvale

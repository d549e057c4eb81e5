#pragma once
// The application's palette and theme, in one place for every screen.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace larkvale {

class AppTheme {
public:
    static QColor primary() { return QColor(0x50, 0x78, 0xDB); }
    static QColor lightBlue() { return QColor(0x56, 0x99, 0xFB); }
    static QColor secondary() { return QColor(0x7A, 0x7A, 0x7A); }
    static QColor listBackground() { return QColor(0xFA, 0xFA, 0xFA); }
    // Thin dividers: black at 12 %.
    static QColor divider() { return QColor(0, 0, 0, 31); }
    static QColor text() { return QColor(0x1F, 0x24, 0x30); }
    static QColor accentBlue() { return QColor(0x44, 0x8A, 0xFF); }
    static QColor danger() { return QColor(0xFF, 0x00, 0x00); }
    // Secondary actions of the account forms ("Sign Up", "Cancel").
    static QColor green() { return QColor(0x4C, 0xAF, 0x50); }

    // Light theme seeded from the primary blue on a white surface; outlined buttons in the primary blue.
    static QPalette light();
    static QString styleSheet();
    // A widget's style sheet with the theme's colours put in for their names ("@primary").
    static QString sheet(QString css);
    static QFont font();
    // Registers the interface face's files in a directory (data/assets/fonts), once per process; without them the
    // system's face draws instead.
    static void useFontDir(const QString &dir);
    static void apply(QApplication &app);
};

} // namespace larkvale

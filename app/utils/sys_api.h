#pragma once
// The native message box owned by the application's main window, answering with the Windows button codes.

#include "platform/engine/bridge_names.h"

#include <QString>

class QWidget;

#include <optional>

namespace larkvale {

// Windows message-box style bits and answers, as callers pass and compare them.
namespace msgbox {
inline constexpr unsigned OK = 0x0;
inline constexpr unsigned OKCANCEL = 0x1;
inline constexpr unsigned YESNOCANCEL = 0x3;
inline constexpr unsigned YESNO = 0x4;
inline constexpr unsigned ICONERROR = 0x10;
inline constexpr unsigned ICONQUESTION = 0x20;
inline constexpr unsigned ICONWARNING = 0x30;
inline constexpr unsigned ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The main window's title, by which the box finds its owner.
inline constexpr const char *ownerTitle = engine::kMainWindowTitle;

// What the last box showed and the window it was owned by (none: no main window).
struct Shown {
    QString caption;
    QString text;
    unsigned style = 0;
    const QWidget *owner = nullptr;
};
// Test seam: the next box answers this at once instead of waiting for the user.
void setNextAnswer(std::optional<int> answer);
std::optional<Shown> lastShown();
void clearLastShown();
} // namespace msgbox

// Blocks until answered; modal over the main window when there is one.
int Msgbox(const QString &caption, const QString &text, unsigned style);

} // namespace larkvale

/*
 * Shows a modal message box and returns a code for the button that closed it. Msgbox records the
 * request in the scope's seam, then either uses up a preset answer or decodes the style into
 * buttons and icon and runs a QMessageBox. The preset and the record live in the same seam, so
 * both last as long as its scope.
 */
#include "app/utils/sys_api.h"

#include "platform/state/scope.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace larkvale {

namespace {

// The run's message-box seam: made with the scope, so what a test set ends with the test.
struct MsgboxSeam {
    std::optional<int> nextAnswer;
    std::optional<msgbox::Shown> lastShown;
};

MsgboxSeam &seam()
{
    return state::Scope::get<MsgboxSeam>();
}

// Finds the owner by exact window title among the top-level widgets. With no match the result is
// null and the box opens without a parent.
QWidget *ownerWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == QLatin1String(msgbox::ownerTitle))
            return w;
    }
    return nullptr;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

// The low four bits of style select the buttons. The escape button is what closing the box or
// pressing Esc reports, so a Yes/No box dismissed that way answers No.
ButtonSet buttonsFor(unsigned style)
{
    switch (style & 0xF) {
    case msgbox::OKCANCEL:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case msgbox::YESNOCANCEL:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case msgbox::YESNO:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    default:
        return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

// The next four bits select the icon, independently of the buttons, so one of each can be combined
// in a style.
QMessageBox::Icon iconFor(unsigned style)
{
    switch (style & 0xF0) {
    case msgbox::ICONERROR:
        return QMessageBox::Critical;
    case msgbox::ICONQUESTION:
        return QMessageBox::Question;
    case msgbox::ICONWARNING:
        return QMessageBox::Warning;
    case msgbox::ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int codeFor(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return msgbox::IDYES;
    case QMessageBox::No:
        return msgbox::IDNO;
    case QMessageBox::Cancel:
        return msgbox::IDCANCEL;
    default:
        return msgbox::IDOK;
    }
}

} // namespace

void msgbox::setNextAnswer(std::optional<int> answer)
{
    seam().nextAnswer = answer;
}

void msgbox::clearLastShown()
{
    seam().lastShown.reset();
}

std::optional<msgbox::Shown> msgbox::lastShown()
{
    return seam().lastShown;
}

int Msgbox(const QString &caption, const QString &text, unsigned style)
{
    QWidget *owner = ownerWindow();
    // The owner is the box's parent, not part of what the user reads.
    const QString &message = text;
    // Recorded before the preset answer is looked at, so lastShown also reports boxes that never
    // reached the screen.
    seam().lastShown = msgbox::Shown{caption, message, style, owner};
    if (seam().nextAnswer) {
        // Copied out before the reset: a preset answer serves one call, and the next one opens a
        // real box unless another is set.
        const int answer = *seam().nextAnswer;
        seam().nextAnswer.reset();
        return answer;
    }
    const ButtonSet set = buttonsFor(style);
    // On the heap: the owner may be destroyed while the box waits, taking its children with it.
    QPointer<QMessageBox> box = new QMessageBox(iconFor(style), caption, message, set.buttons, owner);
    box->setEscapeButton(set.escape);
    const int button = box->exec();
    // The pointer turns null if the box was destroyed during exec; button then reflects no choice,
    // and the call counts as cancelled.
    if (!box)
        return msgbox::IDCANCEL;
    delete box;
    return codeFor(button);
}

} // namespace larkvale

/*
 * Supplies the parts of a credential dialog: a field with label and error line, a coloured button,
 * a title, the layout that joins them and the submit step. Fields, buttons and titles pass their
 * styling to followLookAndLanguage(), which applies it at once and again when the language or the
 * scale changes. A field also follows its edit's focus and text to decide whether the label shows.
 * arrangeCredentialForm() takes finished parts, places them and wires Tab and Enter; submitOnce()
 * ties a request to the dialog and closes it after a positive answer.
 */
#include "app/ui/desktop/account/account_form.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace larkvale {

namespace {

// A line edit draws a leading icon with a tool button of its own. Here the icon is decoration, so assistive
// technology is told of a picture, not of a button that does nothing.
QAccessibleInterface *decorativeIcon(const QString &classname, QObject *object)
{
    // Qt offers each factory the class name of the object in question. The name here is that of
    // Qt's internal button, and null for anything else lets Qt go on to its other factories.
    if (classname == QLatin1String("QLineEditIconButton") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

// Re-runs `apply` whenever the language or the scale changes, for as long as `owner` lives.
template<typename F> void followLookAndLanguage(QObject *owner, F apply)
{
    // `apply` is copied into both watches and runs long after this call, so whatever it captures
    // has to be a copy or live as long as `owner`.
    apply();
    ui::Translator::instance().localeChanged.watch(owner, apply);
    ui::DesignUnits::instance().scaleChanged.watch(owner, apply);
}

} // namespace

FormField::FormField(QString labelKey, AppIcons::Glyph glyph, double textUnits, bool password, QWidget *parent)
    : QWidget(parent), m_labelKey(std::move(labelKey)), m_glyph(glyph), m_textUnits(textUnits),
      m_label(new QLabel(this)), m_edit(new QLineEdit(this)), m_error(new QLabel(this))
{
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_edit->setObjectName(QStringLiteral("fieldEdit"));
    m_error->setObjectName(QStringLiteral("fieldError"));
    // A static local is initialised once per process, so the factory is installed with the first
    // field and not again for later ones.
    static const bool iconsAreDecoration = [] {
        QAccessible::installFactory(decorativeIcon);
        return true;
    }();
    Q_UNUSED(iconsAreDecoration);
    m_error->hide();
    m_label->setBuddy(m_edit);
    if (password)
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setFrame(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_error);
    // The hidden label keeps its height, so the edit does not jump when the label appears. The
    // error line has no such setting and takes up room only while it is shown.
    QSizePolicy keep = m_label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_label->setSizePolicy(keep);
    // QLineEdit has no signal for gaining or losing the focus, so the field listens to the edit's
    // events; changes of text arrive through the signal below.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, &FormField::placeLabel);
    followLookAndLanguage(this, [this] { restyle(); });
    placeLabel();
}

bool FormField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt moves the focus before it sends either event, so hasFocus() in placeLabel() already gives
    // the new state. The event is passed on, as the edit needs it too.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        placeLabel();
    return QWidget::eventFilter(watched, event);
}

void FormField::placeLabel()
{
    // An empty field without focus shows just its placeholder; a click into it or a text set by
    // code brings up the label, and leaving it empty hides the label again.
    m_label->setVisible(m_edit->hasFocus() || !m_edit->text().isEmpty());
}

QString FormField::text() const
{
    return m_edit->text();
}

void FormField::setText(const QString &text)
{
    m_edit->setText(text);
}

void FormField::setError(const QString &text)
{
    m_error->setText(text);
    // An empty text is the way to clear an error: the line disappears and gives back its room.
    m_error->setVisible(!text.isEmpty());
}

QString FormField::error() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void FormField::restyle()
{
    const QString label = ui::tr(m_labelKey);
    m_label->setText(label);
    m_edit->setPlaceholderText(label);
    // The field is named by its label, also while the label is hidden (an empty field shows the placeholder).
    m_edit->setAccessibleName(label);
    // The icon is two units larger than the text: a field with 14-unit text gets a 16-unit icon.
    const int iconSize = qRound(ui::usp(m_textUnits + 2));
    // The icon is drawn for one size, so it is replaced at each restyle; without the removal
    // another icon would join the old one each time. actions() returns a list of its own, so
    // removing while looping does not disturb the loop.
    for (QAction *a : m_edit->actions())
        m_edit->removeAction(a);
    m_edit->addAction(AppIcons::icon(m_glyph, AppTheme::secondary(), iconSize), QLineEdit::LeadingPosition);
    m_edit->setMinimumHeight(qRound(ui::uh(26)));
    setStyleSheet(
        AppTheme::sheet(QStringLiteral("#fieldLabel { color: #7A7A7A; font-size: %1px; }"
                                       "#fieldEdit { font-size: %2px; color: #1F2430; background: transparent;"
                                       " border: none; border-bottom: 1px solid #C4C8D0; padding: 2px 0; }"
                                       "#fieldEdit:focus { border-bottom: 2px solid @primary; }"
                                       "#fieldError { color: #D32F2F; font-size: %3px; }"))
            .arg(qRound(ui::usp(12)))
            .arg(qRound(ui::usp(m_textUnits)))
            .arg(qRound(ui::usp(12))));
}

FormButton::FormButton(QString textKey, QColor color, double minWidthUnits, QWidget *parent, double textUnits)
    : QPushButton(parent), m_textKey(std::move(textKey)), m_color(std::move(color)), m_minWidthUnits(minWidthUnits),
      m_textUnits(textUnits)
{
    setCursor(Qt::PointingHandCursor);
    // Takes the focus by Tab as well as by click, which the tab order set in
    // arrangeCredentialForm() depends on.
    setFocusPolicy(Qt::StrongFocus);
    followLookAndLanguage(this, [this] { restyle(); });
}

void FormButton::restyle()
{
    setText(ui::tr(m_textKey));
    setMinimumSize(ui::DesignUnits::instance().wi(m_minWidthUnits), ui::DesignUnits::instance().hi(35));
    // darker(110) divides the colour's brightness by 1.1 for the hover state: 220 becomes about
    // 200.
    setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                                 " font-size: %2px; font-weight: 600; padding: 0 14px; }"
                                 "QPushButton:hover { background: %3; }"
                                 "QPushButton:focus { border: 2px solid rgba(255, 255, 255, 0.7); }")
                      .arg(m_color.name())
                      .arg(qRound(ui::usp(m_textUnits)))
                      .arg(m_color.darker(110).name()));
}

QLabel *makeFormTitle(const QString &textKey, QWidget *parent)
{
    auto *title = new QLabel(parent);
    title->setObjectName(QStringLiteral("formTitle"));
    // The key is captured by copy because the reference is gone when a later language change runs
    // this. The title owns the watches, so its captured pointer is valid whenever they run.
    followLookAndLanguage(title, [title, textKey] {
        title->setText(ui::tr(textKey));
        title->setStyleSheet(AppTheme::sheet(QStringLiteral("color: @primary; font-size: %1px; font-weight: bold;"))
                                 .arg(qRound(ui::usp(20))));
    });
    return title;
}

// `secondary` may be null; the other parts are required. The dialog must not have a layout yet, as
// Qt refuses a second one.
void arrangeCredentialForm(QWidget *dialog, const QString &titleKey, FormField *email, FormField *password,
                           QPushButton *secondary, QPushButton *primary)
{
    const auto &units = ui::DesignUnits::instance();
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(units.wi(20), units.hi(14), units.wi(20), units.hi(14));
    column->setSpacing(units.hi(8));
    column->addWidget(makeFormTitle(titleKey, dialog));
    // The three stretches share the spare height 1:1:2. Of 40 spare pixels, 10 go above the email
    // field, 10 between the fields and 20 above the buttons.
    column->addStretch(1);
    column->addWidget(email);
    column->addStretch(1);
    column->addWidget(password);
    column->addStretch(2);
    auto *row = new QHBoxLayout;
    if (secondary)
        row->addWidget(secondary);
    row->addStretch();
    row->addWidget(primary);
    column->addLayout(row);
    // The content area plus the margins set above on both sides: 300 + 2 x 20 units wide and 205 +
    // 2 x 14 high. A change to the margins has to be repeated here.
    dialog->setFixedSize(units.wi(300) + units.wi(40), units.hi(205) + units.hi(28));

    // Tab follows the layout; Enter in either field is the quick way to the primary action.
    QWidget::setTabOrder(email->edit(), password->edit());
    if (secondary) {
        QWidget::setTabOrder(password->edit(), secondary);
        QWidget::setTabOrder(secondary, primary);
    } else {
        QWidget::setTabOrder(password->edit(), primary);
    }
    // click() does nothing on a disabled button, so Enter is held back whenever the primary action
    // is.
    for (FormField *field : {email, password})
        QObject::connect(field->edit(), &QLineEdit::returnPressed, primary, &QPushButton::click);
    // The zero delay sets the focus once control is back in the event loop, after the caller has
    // finished its set-up. With the edit as context, the call is dropped if the edit is destroyed
    // first.
    QTimer::singleShot(0, email->edit(), [edit = email->edit()] { edit->setFocus(); });
}

// `running` is held by reference until the answer arrives, so it has to outlive the request. It is
// set here but not tested: turning away a second submit is up to the caller.
void submitOnce(QWidget *dialog, bool &running, QCoro::Task<bool> request, int closeDelayMs)
{
    // Raised before the request is handed over, so that it cannot overwrite the reset made by an
    // answer that is delivered at once.
    running = true;
    startBound(
        dialog, std::move(request),
        [dialog, &running, closeDelayMs](bool ok) {
            // An answer of false lowers the flag as well and leaves the dialog open for another
            // try. On true the dialog stays up for closeDelayMs, and the timer lapses if the
            // dialog is destroyed before that.
            running = false;
            if (ok)
                QTimer::singleShot(closeDelayMs, dialog, [dialog] { ui::Dialogs::close(dialog); });
        },
        on_failure::logOnly);
}

} // namespace larkvale

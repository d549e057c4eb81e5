#pragma once
// The parts the account dialogs share: a title, a text field with label, icon and rule message, and a filled
// button. Sizes are design units; texts are translation keys and follow the language.

#include "app/ui/themes/app_icons.h"

#include <QPushButton>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace larkvale {

class FormField : public QWidget {
    Q_OBJECT
public:
    // `labelKey` is the label above the field and its hint; `textUnits` the size of what is typed.
    FormField(QString labelKey, AppIcons::Glyph glyph, double textUnits, bool password, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // The rule message under the field; empty hides it.
    void setError(const QString &text);
    QString error() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    // The label stands above the field once it has focus or text; until then the hint inside says the same.
    void placeLabel();

    QString m_labelKey;
    AppIcons::Glyph m_glyph;
    double m_textUnits;
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
};

// White text on `color`, at least `minWidthUnits` x 35 units.
class FormButton : public QPushButton {
    Q_OBJECT
public:
    FormButton(QString textKey, QColor color, double minWidthUnits, QWidget *parent = nullptr, double textUnits = 15);

private:
    void restyle();

    QString m_textKey;
    QColor m_color;
    double m_minWidthUnits;
    double m_textUnits;
};

// The dialog title: primary blue, 20 units, bold.
QLabel *makeFormTitle(const QString &textKey, QWidget *parent);

// Lays out the 300 x 205-unit e-mail and password form of the login and sign-up dialogs: title, the two fields,
// and a row with `secondary` (may be null) at the left and `primary` at the right. Tab goes e-mail, password,
// primary, secondary; Enter in a field presses `primary`; the e-mail field takes the focus.
void arrangeCredentialForm(QWidget *dialog, const QString &titleKey, FormField *email, FormField *password,
                           QPushButton *secondary, QPushButton *primary);

// Runs one request of a dialog at a time (keys still reach its fields under the busy overlay) and closes the
// dialog `closeDelayMs` after a success.
void submitOnce(QWidget *dialog, bool &running, QCoro::Task<bool> request, int closeDelayMs);

} // namespace larkvale

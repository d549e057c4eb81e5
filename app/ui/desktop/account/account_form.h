#pragma once
// The parts the account dialogs share: a title, a text field with label, icon and rule message, and a filled
// button. Sizes are design units; texts are translation keys and follow the language.

#include "app/ui/themes/app_icons.h"

#include <QPushButton>
#include <QWidget>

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

} // namespace larkvale

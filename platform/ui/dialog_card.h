#pragma once
// The content of a plain dialog: a title, a message and a row of actions; an action closes it with its index.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace larkvale::ui {

class DialogCard : public QWidget {
    Q_OBJECT
public:
    // Texts are translation keys (a text that is no key shows as it is); they redraw when the language changes.
    DialogCard(QString titleKey, QString messageKey, QStringList actionKeys, QWidget *parent = nullptr);

    void setAccent(QColor color);
    QPushButton *action(int index) const;

private:
    void retranslate();

    QString m_titleKey;
    QString m_messageKey;
    QStringList m_actionKeys;
    QLabel *m_title;
    QLabel *m_message;
    QList<QPushButton *> m_actions;
};

} // namespace larkvale::ui

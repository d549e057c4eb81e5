#pragma once
// The navigation column: five entries, the selected one filled in primary blue; the arrow keys move along it.

#include <QWidget>

#include <functional>

class QPushButton;

namespace larkvale {

class LeftNavigationBar : public QWidget {
    Q_OBJECT
public:
    // Called with the entry's page index; the answer is not used.
    using ChangePage = std::function<bool(int index)>;

    explicit LeftNavigationBar(ChangePage changePage, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    // The entry that shows the page `index`.
    QPushButton *entry(int index) const;

protected:
    // Up and Down (Home and End) move along the column and open the entry they reach, as in a tab list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *cellButton(int index, const QString &labelKey);
    void restyle();

    ChangePage m_changePage;
    int m_selected = 0;
    QList<QPushButton *> m_entries;
};

} // namespace larkvale

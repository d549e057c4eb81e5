#pragma once
// Named routes: each name has a page factory; a page is pushed on top or replaces the current one for good.

#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <functional>

namespace larkvale::ui {

class Router : public QStackedWidget {
    Q_OBJECT
public:
    // Makes the page inside the router itself: a page built elsewhere would be styled again when moved in.
    using Factory = std::function<QWidget *(QWidget *parent)>;

    explicit Router(QWidget *parent = nullptr);

    void addRoute(const QString &name, Factory factory);
    bool hasRoute(const QString &name) const { return m_factories.contains(name); }

    // Builds the route's page on top of the current one; false for an unknown name.
    bool push(const QString &name);
    // Builds the route's page now, out of sight, for the next push or replaceAll of that route; false for an
    // unknown name. Nothing happens when one is prepared already.
    bool prepare(const QString &name);
    // Builds the route's page and destroys every page below it, so there is no way back (welcome → "/home").
    bool replaceAll(const QString &name);
    // Destroys the top page and shows the one below; false when only one page is left.
    bool pop();

    QString currentRoute() const { return m_names.isEmpty() ? QString() : m_names.last(); }
    int depth() const { return static_cast<int>(m_names.size()); }

signals:
    void routeChanged(const QString &name);

private:
    QWidget *build(const QString &name);

    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_prepared;
    QStringList m_names;
};

} // namespace larkvale::ui

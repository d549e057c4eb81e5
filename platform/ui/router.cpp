#include "platform/ui/router.h"

namespace larkvale::ui {

Router::Router(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("router"));
}

void Router::addRoute(const QString &name, Factory factory)
{
    m_factories.insert(name, std::move(factory));
}

QWidget *Router::build(const QString &name)
{
    if (QPointer<QWidget> prepared = m_prepared.take(name))
        return prepared;
    const auto it = m_factories.constFind(name);
    if (it == m_factories.cend())
        return nullptr;
    QWidget *page = (*it)(this);
    if (page && page->objectName().isEmpty())
        page->setObjectName(name);
    return page;
}

bool Router::prepare(const QString &name)
{
    if (m_prepared.value(name))
        return true;
    QWidget *page = build(name);
    if (!page)
        return false;
    page->hide();
    // Styled now too, so that showing it later costs little more than drawing it.
    page->resize(size());
    page->ensurePolished();
    m_prepared.insert(name, page);
    return true;
}

bool Router::push(const QString &name)
{
    QWidget *page = build(name);
    if (!page)
        return false;
    addWidget(page);
    m_names << name;
    setCurrentWidget(page);
    emit routeChanged(name);
    return true;
}

bool Router::replaceAll(const QString &name)
{
    QWidget *page = build(name);
    if (!page)
        return false;
    addWidget(page);
    setCurrentWidget(page);
    // Old pages go after the new one is shown, and later rather than now: the caller may be one of them.
    while (count() > 1) {
        QWidget *old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    m_names = QStringList{name};
    emit routeChanged(name);
    return true;
}

bool Router::pop()
{
    if (count() < 2)
        return false;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    m_names.removeLast();
    setCurrentIndex(count() - 1);
    emit routeChanged(currentRoute());
    return true;
}

} // namespace larkvale::ui

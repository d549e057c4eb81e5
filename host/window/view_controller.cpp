#include "host/window/view_controller.h"

namespace larkvale::host {

ViewController::ViewController(int width, int height, engine::EngineProject project)
    : m_engine(std::make_unique<engine::Engine>(std::move(project))), m_view(new QWidget())
{
    m_view->setObjectName(QStringLiteral("engineView"));
    // Only a container: the focus belongs to the controls inside it.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->resize(width, height);
    m_started = m_engine->start();
}

ViewController::~ViewController()
{
    // The application's objects live in the view; they go before the channels they talk over.
    delete m_view.data();
    m_engine.reset();
}

bool ViewController::runApplication()
{
    return m_started && m_engine->runApplication(m_view) == 0;
}

bool ViewController::handleTopLevelMessage(QEvent *event)
{
    for (const auto &hook : m_hooks) {
        if (hook(event))
            return true;
    }
    return false;
}

} // namespace larkvale::host

#pragma once
// The engine and its view for one window: loads the application and gives it a widget to draw into.

#include "platform/engine/engine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace larkvale::host {

class ViewController {
public:
    ViewController(int width, int height, engine::EngineProject project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    // Null when the application could not be loaded (see errorString).
    engine::Engine *engine() const { return m_started ? m_engine.get() : nullptr; }
    QWidget *view() const { return m_view; }
    QString errorString() const { return m_engine->errorString(); }

    // Starts the application in the view; false when its entry reports a failure.
    bool runApplication();

    // Plug-ins that must see the window's events before the host (a window manager keeping the window open on
    // close, say) add a hook; a hook returning true stops the event.
    using TopLevelHook = std::function<bool(QEvent *event)>;
    void addTopLevelHook(TopLevelHook hook) { m_hooks.push_back(std::move(hook)); }
    bool handleTopLevelMessage(QEvent *event);

private:
    std::unique_ptr<engine::Engine> m_engine;
    // Parented to the window once shown there, so the window may delete it first.
    QPointer<QWidget> m_view;
    std::vector<TopLevelHook> m_hooks;
    bool m_started = false;
};

} // namespace larkvale::host

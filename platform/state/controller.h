#pragma once
// Base of the long-lived controllers and services kept in the service registry.

#include <QObject>

namespace larkvale::state {

class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Controller() override = default;

    // Runs once, right after registration; start-up work (first queries, timers) goes here.
    virtual void onInit() {}
    // Runs once, right before removal; stop timers and release what onInit took.
    virtual void onClose() {}
};

} // namespace larkvale::state

#pragma once
// One run's shared state (service registry, translator, overlays, caches, HTTP base parameters): each piece is made
// on first use inside the current scope and destroyed with it, newest first. The application opens one scope for
// its whole run; every test runs in a fresh one, so no test sees what an earlier one left behind.

#include <QCoreApplication>

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace larkvale::state {

class Scope {
public:
    // Opens a scope; it is current until it is destroyed (scopes nest and close in reverse order).
    Scope() { stack().push_back(this); }
    ~Scope()
    {
        // A piece torn down may still ask for another (a controller's onClose shows a text): the loop takes
        // whatever that makes too, so the scope ends empty.
        while (!m_slots.empty()) {
            std::unique_ptr<Slot> last = std::move(m_slots.back().second);
            m_slots.pop_back();
            last.reset();
        }
        std::erase(stack(), this);
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    // The piece of type T of the current scope, made now when there is none yet.
    template<typename T> static T &get()
    {
        Scope &s = current();
        for (auto &[type, slot] : s.m_slots) {
            if (type == typeid(T))
                return *static_cast<T *>(slot->get());
        }
        auto holder = std::make_unique<Holder<T>>();
        T &value = holder->value;
        s.m_slots.emplace_back(typeid(T), std::move(holder));
        return value;
    }

    // The innermost open scope; code running with none (a tool, a benchmark) gets one for the process, closed
    // just before the application object goes so Qt objects in it die while Qt is still up.
    static Scope &current()
    {
        if (stack().empty()) {
            auto *fallback = new Scope();
            if (QCoreApplication::instance())
                qAddPostRoutine([] {
                    if (!stack().empty())
                        delete stack().front();
                });
            return *fallback;
        }
        return *stack().back();
    }

private:
    struct Slot {
        virtual ~Slot() = default;
        virtual void *get() = 0;
    };
    template<typename T> struct Holder final : Slot {
        T value;
        void *get() override { return &value; }
    };

    static std::vector<Scope *> &stack()
    {
        static std::vector<Scope *> scopes;
        return scopes;
    }

    std::vector<std::pair<std::type_index, std::unique_ptr<Slot>>> m_slots;
};

} // namespace larkvale::state

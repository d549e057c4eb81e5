#pragma once
// The dependency container: one controller or service per type, registered once and found by type. It lives in
// the current scope (platform/state/scope.h).

#include "platform/state/controller.h"

#include <memory>
#include <typeindex>
#include <vector>

namespace larkvale::ui {

class ServiceRegistry {
public:
    // Registers `instance` and runs its onInit. A type already registered keeps its first instance, which is
    // returned; the new one is dropped without onInit.
    template<typename T>
    static T *put(std::unique_ptr<T> instance)
    {
        static_assert(std::is_base_of_v<Controller, T>, "registered types derive from Controller");
        if (T *existing = find<T>())
            return existing;
        T *raw = instance.get();
        insert(typeid(T), std::move(instance));
        raw->onInit();
        return raw;
    }

    template<typename T, typename... Args>
    static T *emplace(Args &&...args)
    {
        if (T *existing = find<T>())
            return existing;
        return put(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // nullptr when the type is not registered.
    template<typename T>
    static T *find()
    {
        return static_cast<T *>(lookup(typeid(T)));
    }

    template<typename T>
    static bool isRegistered()
    {
        return lookup(typeid(T)) != nullptr;
    }

    // Runs onClose and destroys the instance; false when the type was not registered.
    template<typename T>
    static bool remove()
    {
        return erase(typeid(T));
    }

    // Removes everything, newest first. The end of the current scope does the same.
    static void clear();

private:
    struct Entry {
        std::type_index type;
        std::unique_ptr<Controller> instance;
    };
    struct Entries;
    static std::vector<Entry> &entries();
    static void insert(std::type_index type, std::unique_ptr<Controller> instance);
    static Controller *lookup(std::type_index type);
    static bool erase(std::type_index type);
};

} // namespace larkvale::ui

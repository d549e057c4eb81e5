#include "platform/state/service_registry.h"

#include "platform/state/scope.h"

#include <algorithm>

namespace larkvale::ui {

namespace {

template<typename Entry> void closeAll(std::vector<Entry> &list)
{
    while (!list.empty()) {
        auto instance = std::move(list.back().instance);
        list.pop_back();
        instance->onClose();
    }
}

} // namespace

// The registry's entries in the current scope; the scope's end closes them, newest first.
struct ServiceRegistry::Entries {
    std::vector<Entry> list;
    ~Entries() { closeAll(list); }
};

std::vector<ServiceRegistry::Entry> &ServiceRegistry::entries()
{
    return Scope::get<Entries>().list;
}

void ServiceRegistry::insert(std::type_index type, std::unique_ptr<Controller> instance)
{
    entries().push_back(Entry{type, std::move(instance)});
}

Controller *ServiceRegistry::lookup(std::type_index type)
{
    for (const Entry &e : entries()) {
        if (e.type == type)
            return e.instance.get();
    }
    return nullptr;
}

bool ServiceRegistry::erase(std::type_index type)
{
    auto &list = entries();
    const auto it = std::find_if(list.begin(), list.end(), [type](const Entry &e) { return e.type == type; });
    if (it == list.end())
        return false;
    // Unlist first: onClose may look the registry up, and must no longer find itself.
    std::unique_ptr<Controller> instance = std::move(it->instance);
    list.erase(it);
    instance->onClose();
    return true;
}

void ServiceRegistry::clear()
{
    closeAll(entries());
}

} // namespace larkvale::ui

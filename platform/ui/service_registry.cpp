#include "platform/ui/service_registry.h"

#include <algorithm>

namespace larkvale::ui {

std::vector<ServiceRegistry::Entry> &ServiceRegistry::entries()
{
    static std::vector<Entry> list;
    return list;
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
    auto &list = entries();
    while (!list.empty()) {
        std::unique_ptr<Controller> instance = std::move(list.back().instance);
        list.pop_back();
        instance->onClose();
    }
}

} // namespace larkvale::ui

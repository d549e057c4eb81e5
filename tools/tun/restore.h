#pragma once
// Putting the network back after an adapter: shared by lark-tun and the host, which runs it once a tunnel has ended.

#include <chrono>

namespace larkvale::tun {

// One adapter per network namespace: held for the life of a run (an abstract socket name is per namespace and is
// freed when its holder dies, however it dies).
class NamespaceLock {
public:
    // Not held when another holds it still after `wait`.
    explicit NamespaceLock(std::chrono::milliseconds wait);
    ~NamespaceLock();
    NamespaceLock(const NamespaceLock &) = delete;
    NamespaceLock &operator=(const NamespaceLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Removes our rules, tables' routes and nftables table, whatever an earlier run left of them. Callers hold the lock.
void removeLeftovers();

// Removes what an ended adapter left behind, unless a run is still up in this network namespace (it owns what is
// there) or the adapter is turned off here (LARKVALE_TUN_PROXY_ONLY). Needs administrator rights to do anything.
void restoreNetwork();

// LARKVALE_TUN_PROXY_ONLY is "1" or "true".
bool adapterTurnedOff();

} // namespace larkvale::tun

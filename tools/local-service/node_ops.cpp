// Node operations: the node list, the recommended node, today's free allowance and the encrypted tunnel parameters.
#include "account_store.h"
#include "local_service.h"
#include "node_store.h"
#include "op_registry.h"

#include <cstdlib>

namespace larkvale::localservice {

namespace {

// Failure codes of accelerate(), in the order it makes its checks.
constexpr int kBadInput = 400203;
constexpr int kNoSuchNode = 400301;
constexpr int kNeedsVip = 500203;

// Uses the host name that handleOp() chose for this request and the port actually bound, which may
// be ephemeral.
std::string iconBase(const OpRequest &req, LocalService &service)
{
    return "https://" + req.host + ":" + std::to_string(service.port());
}

OpResult nodeList(const OpRequest &req, LocalService &service)
{
    const auto &store = service.area<NodeStore>();
    if (req.param("class") == "index")
        return OpResult::success(store.defaultNode(iconBase(req, service)));
    return OpResult::success(store.nodeList(iconBase(req, service)));
}

// Nothing is stored: a call ten minutes later returns a window that also starts and ends ten
// minutes later.
OpResult freeTime(const OpRequest &, LocalService &)
{
    // The day's allowance started now and lasts an hour.
    return OpResult::success(
        Json{{"created_at", AccountStore::localTimeFromNow(0)}, {"expired_at", AccountStore::localTimeFromNow(3600)}});
}

// Checks the input, then the node, then the membership, so the first problem found decides the
// code.
OpResult accelerate(const OpRequest &req, LocalService &service)
{
    const std::string idText = req.param("node_id");
    char *end = nullptr;
    const long id = std::strtol(idText.c_str(), &end, 10);
    // Empty text needs its own test because strtol stops at its terminator just as it does after
    // "12"; "12a" stops at the 'a' and is refused.
    if (idText.empty() || *end != '\0')
        return OpResult::fail(kBadInput, "missing node_id");
    if (req.param("node_speed").empty())
        return OpResult::fail(kBadInput, "missing node_speed");
    auto &store = service.area<NodeStore>();
    const DemoNode *node = store.find(int(id));
    if (!node)
        return OpResult::fail(kNoSuchNode, "No such node");
    const Account *account = service.area<AccountStore>().byKey(req.key());
    // A key that matches no account counts as type 0, which is refused only for nodes of type 2;
    // those need a user type of at least 2.
    const int userType = account ? account->userType : 0;
    if (node->type == 2 && userType < 2)
        return OpResult::fail(kNeedsVip, "This node is for VIP members. Upgrade to VIP to use it.");
    // The client receives the encrypted JSON text as the result's data, not a readable object.
    const std::string plain = store.vpnConfig(*node, service.certificates()).dump();
    return OpResult::success(NodeStore::encryptTunnelParameters(plain, NodeStore::tunnelKey(), NodeStore::tunnelIv()));
}

} // namespace

void registerNodeOps(OpRegistry &registry)
{
    // Registered here for GET, the method handleOp() passes to its lookup.
    registry.add("nodelistv2", "GET", nodeList);
    registry.add("freevip", "GET", freeTime);
    registry.add("acceleratev2", "GET", accelerate);
}

} // namespace larkvale::localservice

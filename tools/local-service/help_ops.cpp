// Help operations: the articles and the short configuration texts, in the language of the request.
#include "local_service.h"
#include "op_registry.h"

namespace larkvale::localservice {

namespace {

// Serves fixed help texts in English or Chinese. Both handlers pick the language from the request
// and return a JSON array, one with all the articles and one with the single tip asked for.
// Neither uses the service object, so the answer depends on the request alone.
constexpr int kUnknownKey = 400401;

bool chinese(const OpRequest &req)
{
    // Only the exact value zh selects Chinese; anything else, zh-CN included, gets English.
    return req.param("lang") == "zh";
}

OpResult articles(const OpRequest &req, LocalService &)
{
    struct Article {
        const char *titleEn;
        const char *detailEn;
        const char *titleZh;
        const char *detailZh;
    };
    // The order here is the order in the reply. Each entry needs all four texts, since either
    // language may be asked for and there is no fallback between them.
    static const Article list[] = {
        {"How do I connect?",
         "Choose a server on the link page, then press the round button. The button spins while the connection is "
         "set up and shows a pause sign once you are connected. Press it again to disconnect.",
         "如何连接？", "在连接页面选择一个服务器，然后点击圆形按钮。建立连接时按钮会转动，连接成功后显示暂停图标。再次点击即可断开。"},
        {"Which connection mode should I use?",
         "Smart sends local sites directly and everything else through the tunnel; it is the fastest for everyday "
         "use. Global sends all traffic through the tunnel.",
         "应该选择哪种连接模式？", "智能模式让国内网站直连，其他网站走加速通道，日常使用最快。全局模式让所有流量都走加速通道。"},
        {"Why does a server show TimeOut?",
         "The server did not answer the latency test in time. Try another server, or press refresh in the server "
         "list to measure again.",
         "为什么服务器显示超时？", "该服务器没有及时回应延迟测试。请换一个服务器，或在服务器列表中点击刷新重新测试。"},
        {"Guest, member and VIP",
         "You start as a guest with free servers and a daily free time. Sign up to become a member; VIP members "
         "can use every server without a time limit.",
         "游客、会员与VIP", "首次使用时您是游客，可以使用免费服务器和每天的免费时间。注册后成为会员；VIP会员可以不限时使用所有服务器。"},
    };
    const bool zh = chinese(req);
    Json items = Json::array();
    for (const auto &a : list)
        items.push_back(Json{{"title", zh ? a.titleZh : a.titleEn}, {"detail", zh ? a.detailZh : a.detailEn}});
    return OpResult::success(items);
}

OpResult commonTips(const OpRequest &req, LocalService &)
{
    // The key selects one of three tips, and an unknown one fails before a reply is built, so an
    // empty value is not sent.
    const std::string key = req.param("cfg_key");
    const bool zh = chinese(req);
    std::string value;
    if (key == "main_tip")
        value = zh ? "选择服务器，点击按钮即可连接。" : "Pick a server and press the button to connect.";
    else if (key == "mine_tip")
        value = zh ? "注册会员，解锁更多服务器。" : "Sign up to unlock more servers.";
    else if (key == "shop_tip")
        value = zh ? "升级VIP，不限时畅享全部服务器。" : "Upgrade to VIP for every server without a time limit.";
    else
        return OpResult::fail(kUnknownKey, "Unknown cfg_key");
    // The key is sent back next to its text, and even a single tip is wrapped in an array.
    return OpResult::success(Json::array({Json{{"cfg_key", key}, {"cfg_val", value}}}));
}

} // namespace

// Both operations are registered for POST, although they only read. A new handler is reachable
// only once it is added here.
void registerHelpOps(OpRegistry &registry)
{
    registry.add("article", "POST", articles);
    registry.add("common", "POST", commonTips);
}

} // namespace larkvale::localservice

/*
 * Holds the interface texts in static arrays and turns them into one key-to-text table for each
 * language. The constructor fills both tables from the rows, then puts the document paths in place
 * for their keys; install passes the result to the translator, where ui::tr finds it. The document
 * address and the current language are worked out from the translator's state, not from an object
 * of this class, so the tables must be installed before a document address is asked for.
 */
#include "app/ui/format/locale_string.h"

#include "app/utils/app_settings.h"

#include <QUrl>

namespace larkvale {

namespace {

// One text in both languages. The source strings are UTF-8, and some keys hold characters outside
// ASCII, such as the ellipsis in "Connecting…", so they must be read with fromUtf8. Where a key
// holds %1, the Chinese text needs it too, or the inserted value has nowhere to go.
struct Row {
    const char *key;
    // To reword an English text, give it here and leave the key alone: callers look the row up by
    // the key, as CustomEmptyWidget does with "No data found", and would miss a renamed one.
    const char *en; // nullptr: the English text is the key itself
    // There is no fallback to the key here; a null pointer would be stored as an empty text.
    const char *zh;
};

// Document paths are filled in from kDocuments below.
constexpr const char *kDocument = "";

// clang-format off
// An array without a written size: a new row needs no count changed.
const Row kRows[] = {
    {"Link", nullptr, "连接"},
    {"Help", nullptr, "帮助"},
    {"Account", nullptr, "账号"},
    {"Data Plan", nullptr, "流量套餐"},
    {"Setting", nullptr, "设置"},
    {"About", nullptr, "关于"},
    {"UserType", nullptr, "用户类型"},
    {"Visitor", nullptr, "游客"},
    {"Member", nullptr, "注册会员"},
    {"VIP Member", nullptr, "VIP会员"},
    {"Expired", nullptr, "已过期"},
    {"VIP Expire Date", nullptr, "VIP到期时间"},
    {"Click to Login in", nullptr, "点击登陆"},
    {"Connection time", nullptr, "连接时长"},
    {"Server Empty", nullptr, "没有选择服务器"},
    {"Click Choice Server", nullptr, "点击选择服务器"},
    {"Server Selected", nullptr, "已选服务器"},
    {"No data found", nullptr, "没有数据"},
    {"Request Error", nullptr, "请求错误"},
    {"Retry", nullptr, "重试"},
    {"TimeOut", nullptr, "超时"},
    {"opening", "Connecting", "正在连接"},
    {"opened", "Connected", "已经连接"},
    {"closing", "Disconnecting", "正在断开连接"},
    {"closed", "Disconnected", "未连接"},
    {"Welcome to use", nullptr, "欢迎使用"},
    {"Tips", nullptr, "提示"},
    {"Please choice node", nullptr, "请选择加速服务器"},
    {"Node", nullptr, "节点"},
    {"Speed", nullptr, "速度"},
    {"Maybe No Internet,Please retry", nullptr, "也许是没有联网,请重试"},
    {"Please login to use it", nullptr, "请登录后使用此功能"},
    {"Welcome to Log in", nullptr, "帐号登陆"},
    {"Welcome to Sign Up", nullptr, "帐号注册"},
    {"Email", nullptr, "Email地址"},
    {"Password", nullptr, "密码"},
    {"Password can't be empty", nullptr, "密码不能为空"},
    {"Forgot password", nullptr, "忘记密码"},
    {"Forgot old password", nullptr, "忘记旧密码"},
    {"Sign Up", nullptr, "注 册"},
    {"Log In", nullptr, "登 陆"},
    {"Language", nullptr, "语言"},
    {"Software Version", nullptr, "软件版本"},
    {"Log Out", nullptr, "退出登陆"},
    {"Delete Account", nullptr, "删除帐号"},
    {"Delete", nullptr, "删除"},
    {"Do you confirm logout?", nullptr, "你确认退出登陆？"},
    {"Cancel", nullptr, "取消"},
    {"OK", nullptr, "确定"},
    {"Local Network", nullptr, "本地联网设备"},
    {"Remote Server", nullptr, "远程服务"},
    {"Proxy only: programs that use 127.0.0.1:1080 are protected", nullptr, "仅代理：使用 127.0.0.1:1080 的程序受到保护"},
    {"To protect the whole machine, run Larkvale as administrator", nullptr, "以管理员身份运行云雀快线，可保护整台电脑"},
    {"Check for updates", nullptr, "检查更新"},
    {"Upgrade Tips", nullptr, "更新提醒"},
    {"New version", nullptr, "新版本"},
    {"Current version", nullptr, "当前版本"},
    {"Must upgrade to new version", nullptr, "必须更新到新版本"},
    {"Later", nullptr, "稍后提醒"},
    {"Upgrade", nullptr, "点击更新"},
    {"Check network status", nullptr, "检查网络状态"},
    {"Check login status", nullptr, "检查登陆状态"},
    {"Startup failed", nullptr, "启动失败"},
    {"Settings could not be saved", nullptr, "设置未能保存"},
    {"Login Read", "Log in to agree《User Agreement》and《Privacy Policy》", "登陆即表示同意《用户协议》和《隐私政策》"},
    {"Register Read", "Have read and agree《User Agreement》and《Privacy Policy》", "已阅读并同意《用户协议》和《隐私政策》"},
    {"Must Read",
     "Welcome to use Lark Vale! We attach great importance to your privacy protection and personal information "
     "protection,Special reminder to read and fully understand 《User Agreement》and《Privacy Policy》articles.\n we "
     "will store and use your personal information in strict accordance with the law,without your consent,we will "
     "not provide it to any third party for use,we will adopt industry-leading security measures to protect your "
     "personal information.\nYou can read《User Agreement》and《Privacy Policy》full text for details.If you "
     "agree,please click「Agree」start accepting our service.",
     "欢迎使用云雀快线！ 我们非常重视您的隐私保护和个人信息保护，特别提示您阅读并充分理解 《用户协议》和《隐私政策》各条款。\n"
     "我们会严格按照法律规定存储和使用您的个人信息，未经您同意，我们不会提供给任何第三方进行使用，"
     "我们会采用业界领先的安全措施保护您的个人信息安全。\n"
     "您可以阅读《用户协议》和《隐私政策》全文了解详细信息。如您同意，请点击「同意」开始接受我们的服务。"},
    {"Service Agreement and Privacy Policy", nullptr, "服务协议和隐私政策"},
    {"Agree", nullptr, "同意"},
    {"Disagree", nullptr, "不同意"},
    {"agreement_url", kDocument, kDocument},
    {"privacy_url", kDocument, kDocument},
    {"disclaimer_url", kDocument, kDocument},
    {"User Agreement", nullptr, "用户协议"},
    {"Privacy Policy", nullptr, "隐私政策"},
    {"Disclaimer", nullptr, "免责声明"},
    {"upgrade_vip_for_node_tips", "This node requires VIP permissions. \nDo you want to upgrade to VIP?",
     "此节点需要 VIP 权限.\n你想升级VIP吗?"},
    {"upgrade_vip_tips", "Do you want to upgrade to VIP?", "你想升级VIP吗?"},
    {"scan_qrcode_install", "Scan the QR code with your mobile phone \nand install the mobile app",
     "用手机扫描二维码并安装手机APP"},
    {"Close", nullptr, "关闭"},
    {"Connection Mode", nullptr, "连接模式"},
    {"Your free time Today", nullptr, "你今天的免费时间"},
    {"Upgrade VIP", nullptr, "升级成VIP"},
    {"Node List", nullptr, "节点列表"},
    {"Login / Sign Up", nullptr, "登录 / 注册"},
    {"mine_tip2", "LarkVale supports multi-platforms and multi-devices simultaneous use", "云雀快线器支持多平台多设备同时使用"},
    {"mine_tip1", "Hello Guest, log in to unlock all functions!", "游客您好，登录可解锁全部功能!"},
    {"My Account", nullptr, "我的账号"},
    {"My Data Plan", nullptr, "我的流量套餐"},
    {"Language settings", nullptr, "语言设置"},
    {"Shop", nullptr, "商店"},
    {"Feedback", nullptr, "意见反馈"},
    {"Share with friends", nullptr, "分享给好友"},
    {"Change password", nullptr, "修改密码"},
    {"User Type", nullptr, "用户类型"},
    {"Mine", nullptr, "我的"},
    {"Old password", nullptr, "旧密码"},
    {"New password", nullptr, "新密码"},
    {"Enter password", nullptr, "请输入密码"},
    {"Password cannot be blank", nullptr, "密码不能为空"},
    {"Password cannot be less than 6 letters", nullptr, "密码不能小于6个字符"},
    {"Confirm to Modify", nullptr, "确认修改"},
    {"Delete My Account", nullptr, "删除我的帐号"},
    {"Please enter email", nullptr, "请输入邮箱地址"},
    {"Reset login password", nullptr, "重置登录密码"},
    {"Enter email verify code", nullptr, "请输入邮箱验证码"},
    {"Verify code cannot be blank", nullptr, "验证码不能为空"},
    {"Reset Password", nullptr, "重置密码"},
    {"Enter new password", nullptr, "请输入新密码"},
    {"Prev", nullptr, "上一步"},
    {"Next", nullptr, "下一步"},
    {"Submit", nullptr, "提交"},
    {"Send Verify Code", nullptr, "发送验证码"},
    {"Buy Now", nullptr, "立即购买"},
    {"Modify...", nullptr, "正在修改"},
    {"Modify success", nullptr, "修改成功"},
    {"Login...", nullptr, "正在登陆账号"},
    {"Login success", nullptr, "登陆账号成功"},
    {"Sign Up...", nullptr, "正在注册账号"},
    {"Sign Up success", nullptr, "注册账号成功"},
    {"Logout...", nullptr, "正在退出登录"},
    {"Logout success", nullptr, "退出登录成功"},
    {"Feature Under Development", "Feature Under Development\nYou can use it for free", "功能仍在开发中\n你可以继续免费使用"},
    {"Your application is the latest version", nullptr, "您的应用是最新版本"},
    {"Request notification permission settings", "Please grant notification permissions in the app settings",
     "请在应用程序设置中授权通知权限"},
    {"Exit App", nullptr, "退出应用"},
    {"Would you like to Exit?", nullptr, "你想要退出应用吗？"},
    {"Free", nullptr, "免费"},
    {"VIP", nullptr, "VIP"},
    {"Back", nullptr, "返回"},
    {"Refresh", nullptr, "刷新"},
    {"Delete...", nullptr, "正在删除帐号"},
    {"delete success", nullptr, "删除帐号成功"},
    // What a screen reader says the connect button does now.
    {"Connect", nullptr, "连接"},
    {"Disconnect", nullptr, "断开连接"},
    {"Connecting…", nullptr, "正在连接…"},
    {"Disconnecting…", nullptr, "正在断开连接…"},
    // What is known of an open tunnel beyond its status.
    {"Checking the connection…", nullptr, "正在检查连接…"},
    {"Connected, but no traffic passes", nullptr, "已连接，但没有流量通过"},
    {"Reconnecting (attempt %1)…", nullptr, "正在重新连接（第 %1 次）…"},
    // The traffic figures as a screen reader names them.
    {"Received", nullptr, "已接收"},
    {"Sent", nullptr, "已发送"},
    {"Download speed", nullptr, "下载速度"},
    {"Upload speed", nullptr, "上传速度"},
    // The tray: its menu, its notifications, and the settings that go with it.
    {"Connected to %1", nullptr, "已连接到%1"},
    {"Status unknown", nullptr, "状态未知"},
    {"Open Larkvale", nullptr, "打开 Larkvale"},
    {"Quit", nullptr, "退出"},
    {"The connection was lost; reconnecting", nullptr, "连接已中断，正在重新连接"},
    {"Could not connect", nullptr, "无法连接"},
    {"Notifications", nullptr, "通知"},
    {"Start Larkvale when I log in", nullptr, "登录时启动 Larkvale"},
    {"Connect on start", nullptr, "启动时自动连接"},
    {"Diagnostics", nullptr, "诊断信息"},
    {"Export diagnostics…", nullptr, "导出诊断信息…"},
    {"Diagnostics saved", nullptr, "诊断信息已保存"},
    {"Diagnostics could not be saved", nullptr, "诊断信息无法保存"},
    {"Selected", nullptr, "已选中"},
    // Shown unchanged in both languages.
    {"guest", nullptr, "guest"},
    {"Lark Vale", nullptr, "Lark Vale"},
};
// clang-format on

struct Document {
    // Must equal the key of a row in kRows, since keyOrder lists the keys of that array and does
    // not look at this one.
    const char *key;
    const char *enPath;
    const char *zhPath;
};

// The paths start with a slash, so documentUrl resolves them from the root of the site, whatever
// path the site setting itself has.
const Document kDocuments[] = {
    {"agreement_url", "/user_files/agreement_en.html", "/user_files/agreement.html"},
    {"privacy_url", "/user_files/privacy_en.html", "/user_files/privacy.html"},
    {"disclaimer_url", "/user_files/disclaimer_en.html", "/user_files/disclaimer.html"},
};

} // namespace

// Both tables are filled in the same pass, so a key present in one is present in the other. The
// object keeps its own copies of the texts and changes nothing in the translator until install is
// called.
LocaleString::LocaleString()
{
    ui::Translator::Table en;
    ui::Translator::Table zh;
    for (const Row &row : kRows) {
        const QString key = QString::fromUtf8(row.key);
        // "Link" has no English text and is stored as "Link" under itself, while "opening" is
        // stored as "Connecting".
        en.insert(key, row.en ? QString::fromUtf8(row.en) : key);
        zh.insert(key, QString::fromUtf8(row.zh));
    }
    // Paths only: the documents live on the maker's site, which each installation may set (documentUrl).
    for (const Document &doc : kDocuments) {
        // This has to come after the loop over the rows: those have already stored a placeholder
        // under the same keys, and the later insert replaces it. In the other order the
        // placeholder would win.
        en.insert(QString::fromUtf8(doc.key), QString::fromUtf8(doc.enPath));
        zh.insert(QString::fromUtf8(doc.key), QString::fromUtf8(doc.zhPath));
    }
    // The tags are the language names under which the translator receives the tables.
    m_keys.insert(QStringLiteral("en_US"), en);
    m_keys.insert(QStringLiteral("zh_CN"), zh);
}

// The tables are looked up by key, so the order of the rows is kept in this separate list. It is
// built from the static array and needs no LocaleString object.
const QStringList &LocaleString::keyOrder()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The language runs this initialisation once even when several threads make the first
    // call together.
    static const QStringList order = [] {
        QStringList list;
        for (const Row &row : kRows)
            list << QString::fromUtf8(row.key);
        return list;
    }();
    return order;
}

// Passes both languages at once, so a later change of language needs no second install.
void LocaleString::install() const
{
    ui::Translator::instance().setTables(m_keys);
}

// The key passes through the translator, which gives the path for the language in use:
// "privacy_url" becomes /user_files/privacy.html in Chinese and /user_files/privacy_en.html in
// English. An address obtained earlier does not follow a change of language; ask for it again.
QString LocaleString::documentUrl(const QString &key)
{
    // Read on each call, so a changed site setting applies to the next address.
    const QUrl site(appSettings().value(QString::fromLatin1(setting_keys::makerSite)));
    // An absolute path replaces the site's own path and keeps its scheme and host: with a site
    // path of /shop/ the result has /user_files/privacy.html, not /shop/user_files/privacy.html.
    return site.resolved(QUrl(ui::tr(key))).toString();
}

// Compares the language alone and not the territory, so zh_CN and other Chinese locales all give
// "zh".
QString LocaleString::currentLanguage()
{
    const auto locale = ui::Translator::instance().locale();
    // The locale is tested before it is read; with none set the answer is "en", as it is for a
    // language other than Chinese.
    return locale && locale->language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

} // namespace larkvale

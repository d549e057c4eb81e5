// Renders the help and about pages and the agreement dialog to build/gallery/*.png, in English and Chinese.

#include "app/config/platform_config.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/about/about_page.h"
#include "app/ui/desktop/help/help_page.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/agreement_dialog.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/translator.h"
#include "tests/common/coro_test.h"
#include "tests/gallery/gallery_app.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::spinFor;

namespace {

// Shows the help page, the about page and the agreement dialog with prepared data and saves a
// picture of each state. The fixture sets up the look, the language and a fixed version, then each
// test builds its own GalleryApp to supply the controllers' dependencies. The pages are driven by
// writing to controller fields while they are on screen, so the pictures depend on the pages
// following those fields. The dialog is drawn over a backdrop window that is registered with the
// overlay host for the length of the test.
api::HelpItem article(const char *title, const char *detail)
{
    return api::HelpItem{QString::fromUtf8(title), QString::fromUtf8(detail)};
}

// Both branches hold the same four articles in the same order, so the two pictures can be compared
// side by side. The literals pass through fromUtf8, so this source must stay UTF-8.
QList<api::HelpItem> articles(bool zh)
{
    if (zh)
        return {article("如何连接？",
                        "在连接页面选择一个服务器，然后点击圆形按钮。建立连接时按钮会转动，连接成功后显示暂停图标。"
                        "再次点击即可断开。"),
                article("应该选择哪种连接模式？",
                        "智能模式让国内网站直连，其他网站走加速通道，日常使用最快。全局模式让所有流量都走加速通道。"),
                article("为什么服务器显示超时？",
                        "该服务器没有及时回应延迟测试。请换一个服务器，或在服务器列表中点击刷新重新测试。"),
                article("游客、会员与VIP", "首次使用时您是游客，可以使用免费服务器和每天的免费时间。注册后成为会员；"
                                           "VIP会员可以不限时使用所有服务器。")};
    return {
        article("How do I connect?",
                "Choose a server on the link page, then press the round button. The button spins while the "
                "connection is set up and shows a pause sign once you are connected. Press it again to disconnect."),
        article("Which connection mode should I use?",
                "Smart sends local sites directly and everything else through the tunnel; it is the fastest for "
                "everyday use. Global sends all traffic through the tunnel."),
        article("Why does a server show TimeOut?",
                "The server did not answer the latency test in time. Try another server, or press refresh in the "
                "server list to measure again."),
        article("Guest, member and VIP",
                "You start as a guest with free servers and a daily free time. Sign up to become a member; VIP "
                "members can use every server without a time limit.")};
}

// A plain 720 x 500 window with a navigation column, standing in for the main window under the dialog.
class HelpPagesGallery : public ::testing::TestWithParam<QString> {
protected:
    // The language is set after the translations are installed, and all of it precedes the test
    // body, where the pages are built.
    void SetUp() override
    {
        test::galleryTheme();
        LocaleString().install();
        ui::DesignUnits::instance().setWindowSize({720, 500});
        ui::Translator::instance().setLocale(zh() ? QLocale(QLocale::Chinese, QLocale::China)
                                                  : QLocale(QLocale::English, QLocale::UnitedStates));
        // Fixed texts keep the pictures from changing with the version of the build. They are set
        // on a shared instance, so they stay in place after the test.
        PlatformConfig::instance().versionName = QStringLiteral("1.0.8");
        PlatformConfig::instance().versionCode = QStringLiteral("9");
    }

    bool zh() const { return GetParam() == QLatin1String("zh"); }

    bool save(QWidget &w, const QString &name) { return test::saveGallery(w, name + u'_' + GetParam()); }
};

} // namespace

TEST_P(HelpPagesGallery, HelpPage)
{
    // Declared first so that it is destroyed last: the controller and the page below use its app
    // pointer.
    test::GalleryApp stack;
    HelpCtrl ctrl(stack.app);
    // Set before the page is built, so the list is there from the first picture; the empty and
    // error states later replace it under the same page.
    ctrl.state = state::LoadState<HelpCtrl::Articles>::success(articles(zh()));
    HelpPage page(&ctrl);
    page.resize(550, 444);
    page.show();
    EXPECT_TRUE(save(page, QStringLiteral("help_list")));
    ctrl.state = state::LoadState<HelpCtrl::Articles>::empty();
    EXPECT_TRUE(save(page, QStringLiteral("help_empty")));
    ctrl.state = state::LoadState<HelpCtrl::Articles>::error(QStringLiteral("error"));
    EXPECT_TRUE(save(page, QStringLiteral("help_error")));
}

TEST_P(HelpPagesGallery, AboutPage)
{
    test::GalleryApp stack;
    // A controller of the test's own, apart from the one inside the stack, though both use the
    // same data directory. Its flags are set by hand below.
    UpdateCtrl update(UpdateCtrl::Options{stack.data.path(), {}});
    AboutPage page(stack.app, &update);
    page.resize(550, 444);
    page.show();
    EXPECT_TRUE(save(page, QStringLiteral("about")));
    update.checking = true;
    EXPECT_TRUE(save(page, QStringLiteral("about_checking")));
    // Raised before checking is dropped, so the page does not pass through a moment with neither
    // flag set, which is the plain state of the first picture.
    update.newVersion = true;
    update.checking = false;
    EXPECT_TRUE(save(page, QStringLiteral("about_update")));
}

TEST_P(HelpPagesGallery, AgreementDialog)
{
    test::GalleryApp stack;
    test::ShellBackdrop window;
    window.show();
    ui::OverlayHost::setWindow(&window);
    // Passes false for dismissible, unlike the account dialogs of the other gallery; the test
    // closes it through Dialogs::close instead of pressing a button.
    auto shown = ui::Dialogs::show(new AgreementDialog(stack.app, &stack.vpnApi), false);
    EXPECT_TRUE(save(window, QStringLiteral("dialog_agreement")));
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);
    // Must come before the backdrop, a local, is destroyed.
    ui::OverlayHost::setWindow(nullptr);
}

// Runs each test once per language, giving names such as Languages/HelpPagesGallery.HelpPage/en.
INSTANTIATE_TEST_SUITE_P(Languages, HelpPagesGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });

// Renders the data-plan and settings pages and the logout confirmation to build/gallery, in both languages.

#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/desktop/dataplan/account_page.h"
#include "app/ui/desktop/settings/settings_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/overlay_host.h"
#include "tests/gallery/gallery_app.h"

#include <gtest/gtest.h>

using namespace larkvale;

namespace {

// Unlike a page in the full shell, each page here is drawn alone, so every test makes its own
// small window and the fixture holds only the services behind it.
class SettingsGallery : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        test::galleryLook(GetParam());
        m_stack = std::make_unique<test::GalleryApp>();
        // A fixed adapter keeps the picture the same on every machine, whatever network it has.
        m_stack->link->internetAdapter = NetworkAdapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"));
    }
    void TearDown() override { m_stack.reset(); }
    QString name(const char *base) const { return QString::fromLatin1(base) + u'_' + GetParam(); }

    std::unique_ptr<test::GalleryApp> m_stack;
};

} // namespace

TEST_P(SettingsGallery, DataPlan)
{
    // Declared before the page, so it is destroyed after it. Its state is filled in by hand,
    // before the page is built.
    DataPlanCtrl ctrl;
    ctrl.state = state::LoadState<DataPlanCtrl::Lines>::success(
        {api::PairValue::line(),
         {QStringLiteral("Plan"), QStringLiteral("Member")},
         {QStringLiteral("Devices"), QStringLiteral("2 / 3")},
         api::PairValue::line(),
         {QStringLiteral("Data this month"), QStringLiteral("12.4 GB / 100 GB")},
         {QStringLiteral("Renews on"), QStringLiteral("2027-01-15")}});
    AccountPage page(&ctrl);
    page.resize(550, 444);
    page.show();
    EXPECT_TRUE(test::saveGallery(page, name("dataplan")));
}

TEST_P(SettingsGallery, SettingsForEachUserAndTheLogoutQuestion)
{
    QWidget window;
    window.resize(550, 444);
    // The window owns the page and deletes it when the test ends.
    SettingsPage *page = new SettingsPage(m_stack->app, m_stack->link.get(), &window);
    page->setGeometry(window.rect());
    window.show();
    // Set before _logOut() is called, because the question is shown over the registered window.
    ui::OverlayHost::setWindow(&window);
    m_stack->setUser(0);
    EXPECT_TRUE(test::saveGallery(window, name("settings_guest")));
    m_stack->setUser(1, QStringLiteral("member@larkvale.example"));
    EXPECT_TRUE(test::saveGallery(window, name("settings_member")));
    m_stack->setUser(2, QStringLiteral("vip@larkvale.example"), QStringLiteral("2027-03-01 12:30:00"));
    EXPECT_TRUE(test::saveGallery(window, name("settings_vip")));
    auto question = page->_logOut();
    EXPECT_TRUE(test::saveGallery(window, name("settings_logout")));
    ui::Dialogs::close(ui::Dialogs::topContent());
    // Lets the closed question finish while the page and window are still alive.
    test::spinFor(30);
    // The window is a local variable, so the process-wide host must let go of it before the test
    // returns.
    ui::OverlayHost::setWindow(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsGallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });

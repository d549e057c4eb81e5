// Renders the shared views and overlays to build/gallery/*.png, in English and Chinese, for review.

#include "app/ui/controller/delete_account_ctrl.h"
#include "app/ui/desktop/account/delete_account_dialog.h"
#include "app/ui/desktop/account/login_dialog.h"
#include "app/ui/desktop/account/register_dialog.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialog_card.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/loading.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "tests/common/coro_test.h"
#include "tests/gallery/gallery_app.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace larkvale;
using larkvale::test::spinFor;

namespace {

// Draws widgets and overlays in a chosen state and saves a picture of each step. The fixture sets
// the theme, translations, scale and language, and the language also ends the file name. The
// status views are grabbed on their own, while dialogs, loading notices and the snackbar are
// grabbed with the backdrop window they cover. That window must be given to the overlay host
// before the first overlay opens and taken away before it is destroyed. An overlay is closed
// before the next one opens, so that pictures do not mix.
void useLanguage(const QString &lang)
{
    ui::Translator::instance().setLocale(lang == QLatin1String("zh")
                                             ? QLocale(QLocale::Chinese, QLocale::China)
                                             : QLocale(QLocale::English, QLocale::UnitedStates));
}

// A 720 x 500 window with the link page's map and the logo, standing in for a screen under the overlays.
class Backdrop : public QWidget {
public:
    // The map and the logo are loaded here once, so a repaint just draws them.
    Backdrop()
        : m_map(AssetUtils::path(QStringLiteral("images/map.png"))),
          m_logo(AssetUtils::path(QStringLiteral("icons/ic_logo.svg")))
    {
        resize(720, 500);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 56, 170, height() - 56), AppTheme::listBackground());
        // The map fills what the 170 wide column and the 56 high bar leave of the window: 720 -
        // 170 = 550 by 500 - 56 = 444.
        p.drawPixmap(QRect(170, 56, width() - 170, height() - 56), m_map);
        m_logo.render(&p, QRectF(16, 13, 30, 30));
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(AppTheme::primary());
        // A QPointF gives the start of the text's baseline, not its top corner, so 27 and 43 are
        // the baselines of two lines inside the 56 high bar.
        p.drawText(QPointF(54, 27), QStringLiteral("云雀快线"));
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        p.drawText(QPointF(54, 43), QStringLiteral("LarkVale"));
        p.setPen(AppTheme::divider());
        p.drawLine(0, 56, width(), 56);
    }

private:
    QPixmap m_map;
    QSvgRenderer m_logo;
};

// A QCoro task starts running when it is called and returns to the caller at its first suspension.
// The test can therefore go on to take pictures while this coroutine waits for the dialog to
// close. The callers keep the task in a local meanwhile.
QCoro::Task<void> openDialog(QWidget *content, bool dismissible)
{
    co_await ui::Dialogs::show(content, dismissible);
}

class Gallery : public ::testing::TestWithParam<QString> {
protected:
    // Runs once for the suite, before the first SetUp, so both languages share the theme applied
    // here.
    static void SetUpTestSuite() { test::galleryTheme(); }
    // Each test starts in a fresh scope: translations and scale are set up anew.
    void SetUp() override
    {
        LocaleString().install();
        ui::DesignUnits::instance().setWindowSize({720, 500});
        useLanguage(GetParam());
    }
    // Gives "_en" or "_zh", which keeps the two runs from overwriting each other:
    // overlay_dialog_en.png and overlay_dialog_zh.png.
    QString suffix() const { return u'_' + GetParam(); }
};

} // namespace

TEST_P(Gallery, StatusViews)
{
    // Holds factories rather than widgets, so that one view exists at a time and is deleted at the
    // end of its round.
    const std::pair<QString, std::function<QWidget *()>> views[] = {
        {QStringLiteral("status_loading"), [] { return new CustomLoadingWidget; }},
        {QStringLiteral("status_empty"), [] { return new CustomEmptyWidget; }},
        {QStringLiteral("status_error"), [] { return new CustomErrorWidget(std::nullopt, [] {}); }},
        {QStringLiteral("status_error_message"),
         [] { return new CustomErrorWidget(ui::tr(QStringLiteral("Maybe No Internet,Please retry")), [] {}); }},
    };
    for (const auto &[name, make] : views) {
        std::unique_ptr<QWidget> view(make());
        // The size of the page area beside the column and under the bar, 550 x 444.
        view->resize(550, 444);
        view->setAutoFillBackground(true);
        // This is a copy, so the new colour has no effect until setPalette hands it back.
        QPalette pal = view->palette();
        pal.setColor(QPalette::Window, AppTheme::listBackground());
        view->setPalette(pal);
        view->show();
        EXPECT_TRUE(test::saveGallery(*view, name + suffix())) << name.toStdString();
    }
}

TEST_P(Gallery, Overlays)
{
    Backdrop window;
    window.show();
    ui::OverlayHost::setWindow(&window);

    auto dialog = openDialog(new ui::DialogCard(QStringLiteral("Log Out"), QStringLiteral("Do you confirm logout?"),
                                                {QStringLiteral("Cancel"), QStringLiteral("OK")}),
                             true);
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("overlay_dialog") + suffix()));
    // ASSERT rather than EXPECT, because a dialog that stayed open would also be in the pictures
    // that follow.
    ASSERT_TRUE(ui::Dialogs::close(ui::Dialogs::topContent(), 0));
    // Leaves time for the close to finish before the next overlay appears.
    spinFor(30);

    // The handle is held through the success and error pictures and released after both, so those
    // notices are drawn while the busy state is still held.
    ui::Loading::Busy busy = ui::Loading::show(ui::tr(QStringLiteral("Login...")));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("overlay_loading") + suffix()));
    ui::Loading::showSuccess(ui::tr(QStringLiteral("Login success")));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("overlay_success") + suffix()));
    ui::Loading::showError(ui::tr(QStringLiteral("Maybe No Internet,Please retry")));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("overlay_error") + suffix()));
    busy.release();
    ui::Loading::dismissNotification();

    ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), ui::tr(QStringLiteral("Please login to use it")));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("overlay_snackbar") + suffix()));
    ui::Snackbar::dismiss();
    // The backdrop is a local of this test, so the host must let go of it before the test returns.
    ui::OverlayHost::setWindow(nullptr);
}

TEST_P(Gallery, AccountDialogs)
{
    Backdrop window;
    window.show();
    ui::OverlayHost::setWindow(&window);

    auto login =
        openDialog(new LoginDialog(QStringLiteral("member@larkvale.example"), QStringLiteral("larkvale")), true);
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_login") + suffix()));
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);

    auto signUp = openDialog(new RegisterDialog, true);
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_register") + suffix()));
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);

    // Declared before the dialog that gets its address, and filled before the dialog is built, so
    // the first picture already has the text.
    DeleteAccountCtrl ctrl;
    ctrl.state = state::LoadState<QString>::success(
        QStringLiteral("Deleting your account removes your e-mail address, your membership and any remaining VIP "
                       "time. This cannot be undone."));
    auto *del = new DeleteAccountDlg(&ctrl);
    auto deletion = openDialog(del, true);
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_delete_account") + suffix()));
    // The button is looked up by object name, so the lookup depends on the dialog giving its
    // button the name in deleteButtonName. The click changes the open dialog for the next picture.
    QTest::mouseClick(del->findChild<QPushButton *>(QString::fromLatin1(DeleteAccountDlg::deleteButtonName)),
                      Qt::LeftButton);
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_delete_account_rule") + suffix()));
    // Replaces the state under the dialog that is still open; the picture relies on the dialog
    // following its controller.
    ctrl.state = state::LoadState<QString>::error(QStringLiteral("error"));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_delete_account_error") + suffix()));
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);

    auto prompt = UpgradeVip::showTipsDialog(ui::tr(QStringLiteral("upgrade_vip_for_node_tips")));
    EXPECT_TRUE(test::saveGallery(window, QStringLiteral("dialog_upgrade_vip") + suffix()));
    ui::Dialogs::close(ui::Dialogs::topContent());
    spinFor(30);
    ui::OverlayHost::setWindow(nullptr);
}

// The language becomes the last part of the test name, as in Languages/Gallery.Overlays/zh.
// GoogleTest accepts just letters, digits and underscores there, which a new value such as "zh-CN"
// would break.
INSTANTIATE_TEST_SUITE_P(Languages, Gallery, ::testing::Values(QStringLiteral("en"), QStringLiteral("zh")),
                         [](const auto &info) { return info.param.toStdString(); });

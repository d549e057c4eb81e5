/*
 * Checks the error, empty and loading views one by one, then the StatusStack that switches between
 * them and a page's content. The fixture installs the translations and starts each test in
 * English; tests change the language while a view exists and read its texts again through textOf.
 * The stack test keeps the views it has met and compares their addresses later, which shows that
 * they are reused. The translator is shared by the whole process, so its locale is unset again
 * after each test.
 */
#include "app/ui/desktop/widget/empty_widget.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/desktop/widget/loading_widget.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/format/locale_string.h"
#include "platform/ui/ring_spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::ui::Translator;

namespace {

class StatusViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocaleString().install();
        useLanguage(QLocale::English);
    }
    void TearDown() override { Translator::instance().setLocale(std::nullopt); }
    // Chinese is paired with China and any other language with the United States, so pass just
    // English or Chinese here.
    static void useLanguage(QLocale::Language language)
    {
        Translator::instance().setLocale(
            QLocale(language, language == QLocale::Chinese ? QLocale::China : QLocale::UnitedStates));
    }
    // Looks for a label of that name first, then for a button. A missing child gives a marker with
    // its name instead of an empty text, so a failed comparison says what was not found.
    template<typename W> static QString textOf(const W &view, const char *name)
    {
        if (auto *label = view.template findChild<QLabel *>(QLatin1String(name)))
            return label->text();
        if (auto *button = view.template findChild<QPushButton *>(QLatin1String(name)))
            return button->text();
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
};

} // namespace

TEST_F(StatusViews, ErrorViewTextAndRetry)
{
    int retries = 0;
    // Without a message the view shows the translated default. The second view is given the same
    // words as its own message, so the two look alike in English and differ once the language
    // changes.
    CustomErrorWidget fallback(std::nullopt, [&retries] { ++retries; });
    CustomErrorWidget given(QStringLiteral("Request Error"), [] {});
    CustomErrorWidget custom(QStringLiteral("Startup failed: no route"), [] {});
    EXPECT_EQ(textOf(fallback, "errorText"), QStringLiteral("Request Error"));
    EXPECT_EQ(textOf(fallback, "retryButton"), QStringLiteral("Retry"));

    useLanguage(QLocale::Chinese);
    EXPECT_EQ(textOf(fallback, "errorText"), QStringLiteral("请求错误"));
    EXPECT_EQ(textOf(fallback, "retryButton"), QStringLiteral("重试"));
    // A given message is shown as it is, even one that happens to be a key.
    EXPECT_EQ(textOf(given, "errorText"), QStringLiteral("Request Error"));
    EXPECT_EQ(textOf(custom, "errorText"), QStringLiteral("Startup failed: no route"));

    auto *retry = fallback.findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_NE(retry, nullptr);
    // The view has to be shown for the isVisible() check after the clicks to mean anything.
    fallback.show();
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 2);
    // The view itself does not change state.
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(textOf(fallback, "errorText"), QStringLiteral("请求错误"));
}

TEST_F(StatusViews, EmptyViewFollowsTheLanguage)
{
    CustomEmptyWidget empty;
    EXPECT_EQ(textOf(empty, "emptyText"), QStringLiteral("No data found"));
    useLanguage(QLocale::Chinese);
    EXPECT_EQ(textOf(empty, "emptyText"), QStringLiteral("没有数据"));
    auto *picture = empty.findChild<QLabel *>(QStringLiteral("statusPicture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull()) << "assets/images/empty.png not found";
}

TEST_F(StatusViews, LoadingViewSpinsWhileShown)
{
    // Not shown yet, so the spinner must stand still; showing and hiding the view are what start
    // and stop it.
    CustomLoadingWidget loading;
    auto *spinner = loading.findChild<ui::RingSpinner *>(QStringLiteral("loadingSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->spinning());
    loading.show();
    EXPECT_TRUE(spinner->spinning());
    loading.hide();
    EXPECT_FALSE(spinner->spinning());
}

TEST_F(StatusViews, StatusStackSwitchesKeptViewsAndRetries)
{
    int retries = 0;
    QWidget *content = new QWidget;
    StatusStack stack(content, [&retries] { ++retries; });
    // Shown from the start, because a spinner in a hidden stack would not turn and the loading
    // check would fail.
    stack.show();
    EXPECT_EQ(stack.currentWidget(), content);

    stack.showStatus(state::LoadStatus::Error, QStringLiteral("Startup failed: no route"));
    // Kept for the second failure, which must bring back this same view without the message given
    // here.
    auto *error = qobject_cast<CustomErrorWidget *>(stack.currentWidget());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(textOf(*error, "errorText"), QStringLiteral("Startup failed: no route"));
    QTest::mouseClick(error->findChild<QPushButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    stack.showStatus(state::LoadStatus::Loading);
    auto *loading = qobject_cast<CustomLoadingWidget *>(stack.currentWidget());
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->findChild<ui::RingSpinner *>()->spinning());
    stack.showStatus(state::LoadStatus::Empty);
    EXPECT_NE(qobject_cast<CustomEmptyWidget *>(stack.currentWidget()), nullptr);
    EXPECT_FALSE(loading->findChild<ui::RingSpinner *>()->spinning()) << "a hidden spinner stops";

    // The next failure reuses the view, with its own message (none: the translated default).
    stack.showStatus(state::LoadStatus::Error);
    EXPECT_EQ(stack.currentWidget(), error);
    EXPECT_EQ(textOf(*error, "errorText"), QStringLiteral("Request Error"));
    stack.showStatus(state::LoadStatus::Loading);
    EXPECT_EQ(stack.currentWidget(), loading);
    stack.showStatus(state::LoadStatus::Success);
    EXPECT_EQ(stack.currentWidget(), content);
    // The content and one view each for error, loading and empty. Error and loading were both
    // shown twice, so a count above 4 would mean that a view was made again.
    EXPECT_EQ(stack.count(), 4);
}

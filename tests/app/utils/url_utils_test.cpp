/*
 * Checks which addresses openUrl passes to the launcher, and that a failed launch is not thrown at
 * the caller. The recording launcher refers to a local list, so it is taken out again before that
 * list goes away.
 */
#include "app/utils/url_utils.h"
#include "tests/common/coro_test.h"

#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::runTask;

TEST(UrlUtils, OpensOnlyWebAddresses)
{
    QList<QUrl> launched;
    UrlUtils::setLauncher([&launched](const QUrl &url) {
        launched << url;
        return true;
    });
    // An https address without a host is refused just like the other schemes, plain paths and the
    // empty text.
    const QStringList rejected = {QStringLiteral("file:///etc/passwd"), QStringLiteral("/usr/bin/xterm"),
                                  QStringLiteral("javascript:alert(1)"), QStringLiteral("smb://host/share"),
                                  QStringLiteral("https://"), QStringLiteral("not a url"), QString()};
    for (const QString &url : rejected)
        runTask(UrlUtils::openUrl(url));
    EXPECT_TRUE(launched.isEmpty());

    runTask(UrlUtils::openUrl(QStringLiteral("https://api.larkvale.example/user_files/privacy.html")));
    // An upper-case scheme is accepted, and %2B must stay encoded, since a plain + in a query is
    // often read as a space.
    runTask(UrlUtils::openUrl(QStringLiteral("HTTP://www.larkvale.example/pay?email=a%2Bb%40x.cn")));
    ASSERT_EQ(launched.size(), 2);
    EXPECT_EQ(launched[0].path(), QStringLiteral("/user_files/privacy.html"));
    EXPECT_EQ(launched[1].query(QUrl::FullyEncoded), QStringLiteral("email=a%2Bb%40x.cn"));
    UrlUtils::setLauncher({});
}

TEST(UrlUtils, LauncherFailureDoesNotReachTheCaller)
{
    UrlUtils::setLauncher([](const QUrl &) { return false; });
    EXPECT_NO_THROW(runTask(UrlUtils::openUrl(QStringLiteral("https://www.larkvale.example"))));
    UrlUtils::setLauncher({});
}

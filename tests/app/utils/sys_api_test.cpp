/*
 * Checks the code Msgbox returns and the text, caption and owner it records, first without a main
 * window and then with one. Each answer is set before the call that returns it.
 */
#include "app/utils/sys_api.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace larkvale;

TEST(Msgbox, AnswersWithWindowsCodesAndNamesItsOwner)
{
    msgbox::setNextAnswer(msgbox::IDYES);
    EXPECT_EQ(Msgbox(QStringLiteral("Exit App"), QStringLiteral("Would you like to Exit?"),
                     msgbox::YESNO | msgbox::ICONQUESTION),
              6);
    // No main window: no owner, and the text is only what the caller gave.
    ASSERT_TRUE(msgbox::lastShown());
    EXPECT_EQ(msgbox::lastShown()->text, QStringLiteral("Would you like to Exit?"));
    EXPECT_EQ(msgbox::lastShown()->owner, nullptr);
    EXPECT_EQ(msgbox::lastShown()->caption, QStringLiteral("Exit App"));

    QWidget window;
    // Msgbox is not given a window; the owner changes from null to this one, which carries
    // ownerTitle and is shown.
    window.setWindowTitle(QString::fromLatin1(msgbox::ownerTitle));
    window.show();
    msgbox::setNextAnswer(msgbox::IDNO);
    EXPECT_EQ(Msgbox(QStringLiteral("Exit App"), QStringLiteral("Q?"), msgbox::YESNO), msgbox::IDNO);
    EXPECT_EQ(msgbox::lastShown()->text, QStringLiteral("Q?"));
    EXPECT_EQ(msgbox::lastShown()->owner, &window);
}

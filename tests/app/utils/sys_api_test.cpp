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
    // No main window: the handle is 0.
    ASSERT_TRUE(msgbox::lastShown());
    EXPECT_EQ(msgbox::lastShown()->text, QStringLiteral("Would you like to Exit? 0"));
    EXPECT_EQ(msgbox::lastShown()->caption, QStringLiteral("Exit App"));

    QWidget window;
    window.setWindowTitle(QString::fromLatin1(msgbox::ownerTitle));
    window.show();
    msgbox::setNextAnswer(msgbox::IDNO);
    EXPECT_EQ(Msgbox(QStringLiteral("Exit App"), QStringLiteral("Q?"), msgbox::YESNO), msgbox::IDNO);
    const QString text = msgbox::lastShown()->text;
    ASSERT_TRUE(text.startsWith(QStringLiteral("Q? ")));
    bool ok = false;
    EXPECT_EQ(text.mid(3).toULongLong(&ok), static_cast<qulonglong>(window.winId()));
    EXPECT_TRUE(ok);
}

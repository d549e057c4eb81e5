// User type names and VIP expiry texts against a fixed clock.
#include "app/ui/format/type_convert.h"
#include "platform/ui/translator.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace larkvale;

namespace {

class TypeConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test supplies its own small table, so its expectations do not depend on the
        // application's full set of texts.
        ui::Translator::instance().setTables({{QStringLiteral("zh_CN"),
                                               {{QStringLiteral("Visitor"), QStringLiteral("游客")},
                                                {QStringLiteral("Member"), QStringLiteral("会员")},
                                                {QStringLiteral("VIP Member"), QStringLiteral("VIP会员")},
                                                {QStringLiteral("Expired"), QStringLiteral("已过期")},
                                                {QStringLiteral("VIP Expire Date"), QStringLiteral("VIP到期时间")}}}});
        ui::Translator::instance().setLocale(QLocale(QLocale::Chinese, QLocale::China));
        // Fixes "now" at 10:00:00 on 1 March 2026; the expiry cases below are chosen around that
        // moment.
        AccountTypeConvert::setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)); });
    }
    // The translator is one shared instance, so a locale left set would carry over into later
    // tests.
    void TearDown() override { ui::Translator::instance().setLocale(std::nullopt); }
};

} // namespace

TEST_F(TypeConvertTest, UserTypeNames)
{
    // By the number the service sends, read through the session as everywhere else.
    const std::pair<int, QString> cases[] = {{1, "会员"}, {2, "VIP会员"}, {0, "游客"}, {3, "游客"}, {-1, "游客"}};
    // Only 1 and 2 have names of their own. Zero, an unknown 3 and a negative number all fall back
    // to the visitor text.
    for (const auto &[type, text] : cases) {
        api::Session session;
        session.user_type = type;
        EXPECT_EQ(AccountTypeConvert::userTypeToString(session.userType()), text) << type;
    }
}

TEST_F(TypeConvertTest, VipExpiryDates)
{
    // A date counts as valid only if it is later than the clock: 10:01:00 is 60 seconds ahead and
    // is shown, while 10:00:00 is equal and has expired. Seconds are cut, not rounded, so 12:07:09
    // gives 12:07. An empty date reads as expired, but a date without a time is returned
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {"2026-03-01 10:01:00", "2026-03-01 10:01"}, // one minute ahead
        {"2026-04-05 12:07:09", "2026-04-05 12:07"}, // noon stays 12
        {"2026-03-01 10:00:00", "已过期"},           // now counts as expired
        {"2025-12-31 23:59:59", "已过期"},
        {"", "已过期"},
        {"2026-04-05", "2026-04-05"}, // not the stated form: shown as it came
    };
    for (const auto &[date, text] : cases)
        EXPECT_EQ(AccountTypeConvert::shortVipExpireDate(date), text) << date.toStdString();
    // The long form is the translated label, a colon and the short date. Half past midnight must
    // appear as 00:30, which a 12-hour format would turn into 12:30.
    EXPECT_EQ(AccountTypeConvert::formatVipExpireDate(QStringLiteral("2026-04-05 00:30:00")),
              QStringLiteral("VIP到期时间:2026-04-05 00:30"));
}

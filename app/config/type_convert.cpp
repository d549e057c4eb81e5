/*
 * Turns the account's user type and VIP expiry date into translated display text. Expiry is judged
 * against a clock kept in the run's scope, which setClock can replace.
 */
#include "app/ui/format/type_convert.h"

#include "platform/state/scope.h"
#include "platform/ui/translator.h"

namespace larkvale {

namespace {

// The run's clock seam: made with the scope, so a test's clock ends with the test.
struct ClockSeam {
    AccountTypeConvert::Clock clock;
};

AccountTypeConvert::Clock &clock()
{
    return state::Scope::get<ClockSeam>().clock;
}

QDateTime now()
{
    // With no clock set, the system's current local time counts.
    return clock() ? clock()() : QDateTime::currentDateTime();
}

} // namespace

QString AccountTypeConvert::userTypeToString(api::UserType userType)
{
    switch (userType) {
    case api::UserType::Member:
        return ui::tr(QStringLiteral("Member"));
    case api::UserType::Vip:
        return ui::tr(QStringLiteral("VIP Member"));
    // Every type other than Member and Vip, Invalid included, shows as a visitor.
    default:
        return ui::tr(QStringLiteral("Visitor"));
    }
}

QString AccountTypeConvert::shortVipExpireDate(const QString &date)
{
    if (date.isEmpty())
        return ui::tr(QStringLiteral("Expired"));
    const QDateTime expiry = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Text in another format can't be compared with the clock, so it is shown as it came.
    if (!expiry.isValid())
        return date;
    // The expiry second itself already counts as expired. A later date loses its seconds:
    // "2030-01-02 10:30:45" shows as "2030-01-02 10:30".
    if (now() >= expiry)
        return ui::tr(QStringLiteral("Expired"));
    return expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString AccountTypeConvert::formatVipExpireDate(const QString &date)
{
    return ui::tr(QStringLiteral("VIP Expire Date")) + u':' + shortVipExpireDate(date);
}

// The parameter hides the function of the same name, hence the qualified call in the body.
void AccountTypeConvert::setClock(Clock clock)
{
    ::larkvale::clock() = std::move(clock);
}

} // namespace larkvale

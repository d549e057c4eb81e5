#include "app/config/type_convert.h"

#include "platform/ui/translator.h"

namespace larkvale {

namespace {

AccountTypeConvert::Clock &clock()
{
    static AccountTypeConvert::Clock c;
    return c;
}

QDateTime now()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

} // namespace

QString AccountTypeConvert::userTypeToString(int userType)
{
    switch (userType) {
    case 1:
        return ui::tr(QStringLiteral("Member"));
    case 2:
        return ui::tr(QStringLiteral("VIP Member"));
    default:
        return ui::tr(QStringLiteral("Visitor"));
    }
}

QString AccountTypeConvert::shortVipExpireDate(const QString &date)
{
    if (date.isEmpty())
        return ui::tr(QStringLiteral("Expired"));
    const QDateTime expiry = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!expiry.isValid())
        return date;
    if (now() >= expiry)
        return ui::tr(QStringLiteral("Expired"));
    return expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString AccountTypeConvert::formatVipExpireDate(const QString &date)
{
    return ui::tr(QStringLiteral("VIP Expire Date")) + u':' + shortVipExpireDate(date);
}

void AccountTypeConvert::setClock(Clock clock)
{
    ::larkvale::clock() = std::move(clock);
}

} // namespace larkvale

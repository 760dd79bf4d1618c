/*
 * Reduces a typed phone number to its ASCII digits and picks a prefix by their count: 10 digits,
 * or 11 starting with 0, are taken as Indian and get 91. Other lengths get no added 91.
 */
#include "app/features/orders/order_contact.h"

namespace kobu {

namespace {

bool isLocalIndianNumber(const QString& digits)
{
    return digits.size() == 11 && digits.front() == QLatin1Char('0');
}

} // namespace

QString phoneDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

QString whatsappPhoneNumber(const QString& text)
{
    const QString digits = phoneDigits(text);
    if (digits.size() == 10)
        return QStringLiteral("91") + digits;
    if (isLocalIndianNumber(digits))
        return QStringLiteral("91") + digits.mid(1);
    return digits;
}

QString callablePhoneNumber(const QString& text)
{
    const QString digits = phoneDigits(text);
    if (digits.isEmpty())
        return {};
    if (digits.size() == 10)
        return QStringLiteral("+91") + digits;
    if (isLocalIndianNumber(digits))
        return QStringLiteral("+91") + digits.mid(1);
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        return QStringLiteral("+") + digits;
    // Text that starts with a plus already names its country, so it is kept as typed apart from
    // outer spaces: "+44 20 7946 0000" keeps its inner spaces.
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1Char('+')) ? trimmed : digits;
}

} // namespace kobu

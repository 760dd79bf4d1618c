/*
 * Turns a calendar day into UTC text bounds taken from two local starts of day.
 */
#include "app/features/orders/orders_day.h"

namespace kobu {

OrdersDayInterval ordersDayInterval(const QDate& day)
{
    return {isoUtc(day.startOfDay()), isoUtc(day.addDays(1).startOfDay())};
}

QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace kobu

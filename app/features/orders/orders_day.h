#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kobu {

// One day of orders runs from its local midnight to the next local
// midnight, so days with a clock change keep all their hours.
struct OrdersDayInterval {
    QString startUtc; // inclusive, ISO-8601 UTC
    QString endUtc; // exclusive
};

OrdersDayInterval ordersDayInterval(const QDate& day);
// Time as the store compares it: ISO-8601 UTC with milliseconds and "Z".
QString isoUtc(const QDateTime& time);

} // namespace kobu

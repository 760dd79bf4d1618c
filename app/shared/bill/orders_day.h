#pragma once

#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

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

// What a day's read fills in: every field, or only those an order's bill
// and the day's figures use (id, number, type, reference, status, amounts,
// payment, lines without their ids); the others are left empty.
enum class DayOrderFields { all, bill };

// A restaurant's orders of one day with their lines, newest first, at most
// `limit`; the lines of all of them are read at once. Fails when the store
// cannot be read.
QCoro::Task<QList<OrderSummary>> loadDayOrders(QString restaurantId, OrdersDayInterval interval, int limit,
                                               DayOrderFields fields = DayOrderFields::all);
// The restaurant's orders with these ids, with their lines, as the store
// holds them now (in no given order); ids it does not hold are left out.
QCoro::Task<QList<OrderSummary>> loadOrdersById(QString restaurantId, QVariantList ids,
                                                DayOrderFields fields = DayOrderFields::all);
// The merged bills of the same day, newest first, at most `limit`.
QCoro::Task<QList<MergedOrderSummary>> loadDayMergedOrders(QString restaurantId, OrdersDayInterval interval, int limit);

} // namespace kobu

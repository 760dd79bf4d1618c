#pragma once

#include "app/shared/models/order_summary.h"

#include <QList>

namespace kobu {

// Open, unpaid orders that are neither cancelled nor on an owner's tab, in
// the given order.
QList<OrderSummary> mergeEligibleOrders(const QList<OrderSummary>& orders);
// Lines of the same menu item, variant, name and unit price become one line
// with the summed quantity, in order of first occurrence.
// (The merge preview; the store groups the stored bill's lines the same way.)
QList<OrderItemSummary> mergeOrderItems(const QList<OrderItemSummary>& lines);

} // namespace kobu

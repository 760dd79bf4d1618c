#pragma once

#include "app/shared/models/order_summary.h"

#include <QList>
#include <QVariantMap>

namespace kobu {

// Open, unpaid orders that are neither cancelled nor on an owner's tab, in
// the given order.
QList<OrderSummary> mergeEligibleOrders(const QList<OrderSummary>& orders);
// Lines of the same menu item, variant, name and unit price become one line
// with the summed quantity, in order of first occurrence.
QList<OrderItemSummary> mergeOrderItems(const QList<OrderItemSummary>& lines);
QVariantMap mergedItemToJson(const OrderItemSummary& line);
// The merged bill's columns from its sources (oldest first), without its
// number, which the store allocates.
QVariantMap mergedOrderColumns(const QList<OrderSummary>& sources);
// Oldest first; an order without a created time goes last.
QList<OrderSummary> sortedMergeSources(QList<OrderSummary> sources);

} // namespace kobu

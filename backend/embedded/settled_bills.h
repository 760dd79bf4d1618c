#pragma once

#include "backend/client/types.h"

#include <QStringList>

namespace kobu {

class StoreTransaction;

// The status the Orders screen shows for a stored one; texts it does not
// know read as Pending there.
QString shownOrderStatus(const QString& stored);

// A merged bill's columns as the store makes them from its source orders
// at the merge, whatever the caller sent: the sources (oldest first) with
// their lines, totals and bill columns ("bill": subtotal, charges,
// discounts, grand total) as stored, their lines grouped into the bill's
// lines, the summed subtotal, charges and discounts, and the grand total
// (never below 0), each rounded to the paisa. Every source must be an open,
// unpaid order of the restaurant that is neither cancelled nor on an owner
// tab; otherwise the merge is refused. Without its number and times.
Row mergedBillFromSources(StoreTransaction& transaction, const QString& restaurantId, const QStringList& sourceIds);

// An order's owner tab entry as the store makes it from the order as it
// stands: its number without "ORD-", its grand total (to the paisa), the
// units of its lines and a snapshot of the order with its lines. Without
// the owner, who tabbed it and when.
Row ownerTabEntry(StoreTransaction& transaction, const QString& orderId);

} // namespace kobu

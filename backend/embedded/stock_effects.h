#pragma once

#include "backend/client/types.h"

#include <optional>

namespace kobu {

class StoreTransaction;

// A stock movement entered by a user: checked, its derived columns filled
// and the item's stock moved. Gives the row to store.
Row applyEnteredMovement(StoreTransaction& transaction, const Row& movement);

// The "opening" ledger entry of an item whose stock was just set outright
// (created with opening stock, or reconnected), so the ledger explains it.
void recordOpeningStock(StoreTransaction& transaction, const QString& itemId, double previous, const QString& reason);

// Before an item is deleted: the stock it still holds leaves the books
// through the ledger, as a count of 0 worth what the stock was worth, with
// the deletion's reason. Nothing when it holds none.
void writeOffItemStock(StoreTransaction& transaction, const QString& itemId, const QString& restaurantId, const QString& reason);

// The recipe deductions of a completed order, written once per order.
void deductCompletedOrder(StoreTransaction& transaction, const QString& orderId);

} // namespace kobu

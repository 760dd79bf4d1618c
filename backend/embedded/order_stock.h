#pragma once

#include "backend/client/types.h"
#include "backend/embedded/store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kobu {

// Why an order moved its dishes' stock; the ledger entry says which.
enum class OrderStockReason { placed, edited, cancelled, cleared };

// An order's number as screens show it ("ORD-42"); "the order" without one.
QString shownOrderNumber(const QVariant& orderNumber);

// Units of one menu item an order takes from stock (above 0) or gives back
// (below 0).
struct MenuStockChange {
    QString menuItemId;
    qint64 units = 0;
};

// A line's quantity as the store takes it: a whole number from 1 to a
// billion; nothing for any other value.
std::optional<qint64> wholeUnits(const QVariant& value);

// One change per item, in the order the items first appear; items whose
// units add up to nothing left out.
QList<MenuStockChange> netStockChanges(const QList<MenuStockChange>& changes);

// A tracked item's name and stock as read under the write lock.
struct TrackedStock {
    QString name;
    qint64 count = 0;
    bool available = false;
    // The item's whole row from the same read, where it was kept.
    StoreTransaction::KnownRow row;
};

// Moves the stock of the order's dishes by the placement rules, in the
// caller's transaction: only items whose stock is tracked (stock on, not in
// the in-house category) move; taking more than a count holds refuses the
// whole change with "Only N stock available for <name>.", naming the first
// item short in the order given; counts stay within 0..999999; a take
// leaves an item available only while it has stock, and a return makes a
// sold-out item available again. Each move is an audit entry
// "menu.item.stock_count_changed" with the order and the reason. A caller
// that read the items under the write lock already (active items of the
// restaurant, tracked by the rules above) passes them as tracked.
void moveOrderStock(StoreTransaction& transaction, const QString& restaurantId, const QString& orderId,
                    const QVariant& orderNumber, OrderStockReason reason, const QList<MenuStockChange>& changes,
                    const QHash<QString, TrackedStock>* tracked = nullptr);

// The units of each menu item the order's stored lines hold, in line order.
QList<MenuStockChange> orderLineUnits(StoreTransaction& transaction, const QString& restaurantId, const QString& orderId);

} // namespace kobu

/*
 * Turns an order's dish quantities into stock updates on menu_items, with an audit entry for each
 * count that moves. moveOrderStock nets the changes per item, takes the tracked items from its
 * caller or reads them through trackedItems, checks every take, and only then writes. Everything
 * runs in the transaction passed in, and nothing here commits it. orderLineUnits supplies the
 * units an order's stored lines hold, in the same form moveOrderStock accepts.
 */
#include "backend/embedded/order_stock.h"

#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

constexpr qint64 stockCeiling = 999999;

QString bindMarks(qsizetype count)
{
    QStringList marks;
    // fill sets the list's length as well, so a count of 3 gives "?,?,?".
    marks.fill(QStringLiteral("?"), count);
    return marks.join(QLatin1Char(','));
}

// The items whose stock the placement rules move: active, stock on, and
// not in the in-house category (a negative sort order or the marker).
QHash<QString, TrackedStock> trackedItems(StoreTransaction& transaction, const QString& restaurantId, const QVariantList& ids)
{
    QHash<QString, TrackedStock> items;
    // With no ids there is nothing to look up, so the query is skipped.
    if (ids.isEmpty())
        return items;
    // Only the marks are put into the SQL text; the values are bound in the order of the marks,
    // the restaurant first and then the ids.
    StoreStatement rows = transaction.sql(
        QStringLiteral("SELECT m.id, m.name, m.stock_count, m.is_available, m.stock_enabled, c.sort_order, c.is_in_house "
                       "FROM menu_items AS m LEFT JOIN menu_categories AS c ON c.id = m.category_id "
                       "WHERE m.restaurant_id = ? AND m.is_active = 1 AND m.id IN (%1)")
            .arg(bindMarks(ids.size())),
        QVariantList{restaurantId} + ids);
    while (rows.next()) {
        // An item without a category gets nulls from the left join. A null sort order is tested
        // for, and a null marker reads as 0, so such an item still counts as tracked.
        const bool inHouse = (!rows.value(5).isNull() && rows.value(5).toLongLong() < 0) || rows.value(6).toLongLong() == 1;
        if (rows.value(4).toLongLong() != 1 || inHouse)
            continue;
        // The row is left empty here, so moveOrderStock updates these items by id.
        items.insert(rows.value(0).toString(), {rows.value(1).toString(), rows.value(2).toLongLong(), rows.value(3).toLongLong() == 1, {}});
    }
    return items;
}

QString summaryOf(OrderStockReason reason, const QString& name, const QString& order, qint64 previous, qint64 next)
{
    // The counts are joined on after the names are filled in, so a "%1" inside a dish's name can't
    // take their place.
    const QString counts = QStringLiteral(": %1 to %2.").arg(previous).arg(next);
    switch (reason) {
    case OrderStockReason::placed:
        return QStringLiteral("Stock of %1 taken by %2").arg(name, order) + counts;
    case OrderStockReason::edited:
        return (next < previous ? QStringLiteral("Stock of %1 taken by the edit of %2") : QStringLiteral("Stock of %1 returned by the edit of %2"))
                   .arg(name, order)
            + counts;
    case OrderStockReason::cleared:
        return QStringLiteral("Stock of %1 returned by clearing %2").arg(name, order) + counts;
    case OrderStockReason::cancelled:
        break;
    }
    return QStringLiteral("Stock of %1 returned by cancelling %2").arg(name, order) + counts;
}

QString operationOf(OrderStockReason reason)
{
    // There is no default label, so a compiler can warn about a reason added to the enum but not
    // here. Cancelled breaks out to the last return, which gives every path a value.
    switch (reason) {
    case OrderStockReason::placed:
        return QStringLiteral("order_placed");
    case OrderStockReason::edited:
        return QStringLiteral("order_edited");
    case OrderStockReason::cleared:
        return QStringLiteral("order_cleared");
    case OrderStockReason::cancelled:
        break;
    }
    return QStringLiteral("order_cancelled");
}

} // namespace

QString shownOrderNumber(const QVariant& orderNumber)
{
    const QString number = orderNumber.toString().trimmed();
    return number.isEmpty() ? QStringLiteral("the order") : QStringLiteral("ORD-") + number;
}

std::optional<qint64> wholeUnits(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // 3.0 passes as 3, while 2.5, 0, infinity and text that is no number give nothing. The upper
    // limit also keeps the conversion to qint64 exact.
    if (!ok || !std::isfinite(number) || number < 1 || number != std::floor(number) || number > 1e9)
        return std::nullopt;
    return qint64(number);
}

QList<MenuStockChange> netStockChanges(const QList<MenuStockChange>& changes)
{
    QList<MenuStockChange> byItem;
    for (const MenuStockChange& change : changes) {
        // A linear search keeps the order of first appearance, which decides the item a refusal
        // names. Changes of -2 and +3 for one item become a single +1.
        auto found = std::find_if(byItem.begin(), byItem.end(),
                                  [&](const MenuStockChange& seen) { return seen.menuItemId == change.menuItemId; });
        if (found == byItem.end())
            byItem.append(change);
        else
            found->units += change.units;
    }
    // Zeros can be dropped only after the summing, since a later change may still cancel or revive
    // an item's units.
    byItem.removeIf([](const MenuStockChange& change) { return change.units == 0 || change.menuItemId.isEmpty(); });
    return byItem;
}

void moveOrderStock(StoreTransaction& transaction, const QString& restaurantId, const QString& orderId,
                    const QVariant& orderNumber, OrderStockReason reason, const QList<MenuStockChange>& changes,
                    const QHash<QString, TrackedStock>* tracked)
{
    const QList<MenuStockChange> byItem = netStockChanges(changes);
    QHash<QString, TrackedStock> read;
    if (!tracked) {
        QVariantList ids;
        for (const MenuStockChange& change : std::as_const(byItem))
            ids.append(change.menuItemId);
        read = trackedItems(transaction, restaurantId, ids);
    }
    const QHash<QString, TrackedStock>& items = tracked ? *tracked : read;

    // All takes are checked before the first write, so a refusal leaves no item of this call half
    // moved. Items not found among the tracked ones are passed over here and below.
    for (const MenuStockChange& change : std::as_const(byItem)) {
        const auto item = items.constFind(change.menuItemId);
        if (item != items.constEnd() && change.units > item->count)
            throw refusal(QStringLiteral("Only %1 stock available for %2.").arg(std::max<qint64>(0, item->count)).arg(item->name));
    }
    const QString order = shownOrderNumber(orderNumber);
    for (const MenuStockChange& change : std::as_const(byItem)) {
        const auto item = items.constFind(change.menuItemId);
        if (item == items.constEnd())
            continue;
        // Units are subtracted, so a return, being negative, adds: 5 less 2 is 3, and 5 less -2 is
        // 7. The ceiling cuts off a return that would go past it.
        const qint64 next = std::clamp<qint64>(item->count - change.units, 0, stockCeiling);
        // A return puts a sold-out dish back on sale; an item its owner took
        // off sale stays off.
        const bool available = change.units > 0 ? item->available && next > 0 : item->available || (item->count <= 0 && next > 0);
        // Taking 2 of 2 leaves 0 and turns the item off. Returning 2 to an item at 0 turns it on,
        // but an item at 4 that was off stays off.
        const Row patch{{QStringLiteral("stock_count"), next}, {QStringLiteral("is_available"), available}};
        if (item->row.table)
            transaction.updateKnownRow(item->row, patch);
        else
            updateRows(transaction, QStringLiteral("menu_items"), patch, {{QStringLiteral("id"), change.menuItemId}});
        // A return to an item already at the ceiling changes no count, so it gets no audit entry.
        // The quantity_change below is the real move after clamping: returning 5 at 999998 records
        // 1, and taking 2 records -2.
        if (next == item->count)
            continue;
        insertAuditValues(
            transaction, restaurantId,
            {{QStringLiteral("action"), QStringLiteral("menu.item.stock_count_changed")},
             {QStringLiteral("entity_type"), QStringLiteral("menu_item")},
             {QStringLiteral("entity_id"), change.menuItemId},
             {QStringLiteral("entity_label"), item->name},
             {QStringLiteral("summary"), summaryOf(reason, item->name, order, item->count, next)},
             {QStringLiteral("old_data"), QVariantMap{{QStringLiteral("stock_count"), item->count}}},
             {QStringLiteral("new_data"), QVariantMap{{QStringLiteral("stock_count"), next}}},
             // The user's order action moved it, so it is listed with the
             // user's own entries.
             {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("source"), QStringLiteral("user_action")},
                                                      {QStringLiteral("operation"), operationOf(reason)},
                                                      {QStringLiteral("order_id"), orderId},
                                                      {QStringLiteral("order_number"), orderNumber},
                                                      {QStringLiteral("quantity_change"), next - item->count}}}});
    }
}

QList<MenuStockChange> orderLineUnits(StoreTransaction& transaction, const QString& restaurantId, const QString& orderId)
{
    QList<MenuStockChange> units;
    // Units come out positive, the sign for a take, so giving an order's stock back needs them
    // negated. An item on two lines appears twice here; netStockChanges merges them.
    StoreStatement lines = transaction.sql(QStringLiteral("SELECT menu_item_id, quantity FROM order_items "
                                                          "WHERE order_id = ? AND restaurant_id = ? ORDER BY rowid"),
                                           {orderId, restaurantId});
    while (lines.next()) {
        // Lines without a menu item have no stock to move. A negative quantity counts as 0, so it
        // can't turn a take into a return.
        if (!lines.value(0).isNull())
            units.append({lines.value(0).toString(), std::max<qint64>(0, lines.value(1).toLongLong())});
    }
    return units;
}

} // namespace kobu

/*
 * Works out a restaurant's next order number as one above the larger of two highs: the highest
 * among its stored orders and the mark held in order_number_marks. The same expression can run on
 * its own or be embedded in another statement together with its binds. The mark has to be written
 * while the orders are still stored, because it is taken from them.
 */
#include "backend/embedded/order_numbers.h"

#include "backend/embedded/store.h"

namespace kobu {

const QString& nextOrderNumberExpression()
{
    // Each MAX on its own reads one entry of the restaurant's number index.
    static const QString expression = QStringLiteral(
        "SELECT COALESCE(MAX(known.issued), 0) + 1 FROM ("
        "SELECT MAX(o.order_number) AS issued FROM orders AS o WHERE o.restaurant_id = ? "
        "UNION ALL SELECT k.highest_order_number FROM order_number_marks AS k WHERE k.restaurant_id = ?) AS known");
    return expression;
}

QVariantList nextOrderNumberBinds(const QString& restaurantId)
{
    return {restaurantId, restaurantId};
}

qint64 nextOrderNumber(StoreTransaction& transaction, const QString& restaurantId)
{
    StoreStatement next = transaction.sql(nextOrderNumberExpression(), nextOrderNumberBinds(restaurantId));
    return next.next() ? next.value(0).toLongLong() : 1;
}

void keepHighestOrderNumber(StoreTransaction& transaction, const QString& restaurantId)
{
    // The earlier mark already counts in nextOrderNumber, so the upsert can overwrite it without
    // lowering it: with stored orders up to 7 and a mark of 12, next is 13 and 12 is written
    // again.
    const qint64 highest = nextOrderNumber(transaction, restaurantId) - 1;
    // With neither orders nor a mark, next is 1 and highest is 0, so no row is written.
    if (highest <= 0)
        return;
    transaction.sql(QStringLiteral("INSERT INTO order_number_marks (restaurant_id, highest_order_number) VALUES (?, ?) "
                                   "ON CONFLICT (restaurant_id) DO UPDATE SET highest_order_number = excluded.highest_order_number"),
                    {restaurantId, highest});
}

Row withNextOrderNumber(StoreTransaction& transaction, Row order)
{
    const QString restaurantId = order.value(QStringLiteral("restaurant_id")).toString();
    // An order without a restaurant id passes through with its order_number untouched.
    if (!restaurantId.isEmpty())
        order.insert(QStringLiteral("order_number"), nextOrderNumber(transaction, restaurantId));
    return order;
}

} // namespace kobu

#pragma once

#include "backend/client/types.h"

#include <QString>
#include <QVariantList>

namespace kobu {

class StoreTransaction;

// Order numbers are never given twice within a restaurant: the next one is
// one above the highest the restaurant ever issued, whether its order is
// still stored or was cleared (the store keeps the highest cleared one).
// Decided under the write lock, behind the unique key on the number.

// An SQL expression giving a restaurant's next order number, its restaurant
// bound twice (the binds nextOrderNumberBinds makes).
const QString& nextOrderNumberExpression();
QVariantList nextOrderNumberBinds(const QString& restaurantId);

// The restaurant's next order number, read now.
qint64 nextOrderNumber(StoreTransaction& transaction, const QString& restaurantId);

// Before orders are deleted: the highest number the restaurant issued is
// kept, so the numbers of the deleted orders stay used.
void keepHighestOrderNumber(StoreTransaction& transaction, const QString& restaurantId);

// A client's new order row takes the store's next number, whatever it sent.
Row withNextOrderNumber(StoreTransaction& transaction, Row order);

} // namespace kobu

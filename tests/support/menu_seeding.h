#pragma once

// Menu rows written straight into a fixture's store, as the menu screens'
// tests need them.
#include "tests/support/backend_fixture.h"

namespace kobu::test {

QString seedMenuCategory(BackendFixture& fixture, const QString& restaurantId, const QString& name, qint64 sortOrder = 1,
                         bool active = true);
// A stock-tracked, available item unless extra says otherwise; no category
// id leaves it without one.
QString seedMenuItem(BackendFixture& fixture, const QString& restaurantId, const QString& name, const QString& categoryId,
                     double price = 100, qint64 stock = 10, const Row& extra = {});
QString seedMenuVariant(BackendFixture& fixture, const QString& restaurantId, const QString& itemId, const QString& name,
                        double price, bool available = true);

} // namespace kobu::test

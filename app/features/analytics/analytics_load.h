#pragma once

#include "app/features/analytics/analytics_records.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// Reads one report period of a restaurant from the store.
namespace kobu {

struct AnalyticsLoadedRows {
    QList<AnalyticsOrderRow> orders;
    QList<AnalyticsOrderItemRow> orderItems;
    QList<AnalyticsMenuItemRow> menuItems;
    QList<AnalyticsMenuCategoryRow> menuCategories;
};

// Each page re-reads the rows before it, so pages are large: a busy
// month is one read.
inline constexpr int kAnalyticsOrderPageSize = 10000;
inline constexpr int kAnalyticsItemBatchSize = 1000;

// Orders are read in pages and their lines in batches of ids, so a long
// period is never cut short by a row cap; each order's bill is decided
// with the restaurant's GST setting as the Orders tab decides it. Fails
// with the first failing read.
QCoro::Task<AnalyticsLoadedRows> loadAnalyticsRows(QString restaurantId, AnalyticsRangeInfo range,
                                                   qint64 orderPageSize = kAnalyticsOrderPageSize);

} // namespace kobu

#include "app/features/analytics/analytics_load.h"

#include "app/features/analytics/analytics_periods.h"
#include "app/features/orders/bill_tax.h"
#include "app/features/orders/order_bill.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QHash>

namespace kobu {

namespace {

QCoro::Task<Rows> readOrderRows(QString restaurantId, AnalyticsPeriodBounds bounds)
{
    Rows rows;
    for (qint64 from = 0;; from += kAnalyticsOrderPageSize) {
        Query page = backend().from(QStringLiteral("orders"));
        page.select(analyticsOrderColumns())
            .eq(QStringLiteral("restaurant_id"), restaurantId)
            .gte(QStringLiteral("created_at"), bounds.startUtc)
            .lt(QStringLiteral("created_at"), bounds.endUtc)
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"))
            .range(from, from + kAnalyticsOrderPageSize - 1);
        const Rows chunk = co_await page.execute();
        rows << chunk;
        if (chunk.size() < kAnalyticsOrderPageSize)
            break;
    }
    co_return rows;
}

QCoro::Task<Rows> readItemRows(QVariantList orderIds)
{
    Rows rows;
    for (qsizetype from = 0; from < orderIds.size(); from += kAnalyticsItemBatchSize) {
        Query batch = backend().from(QStringLiteral("order_items"));
        batch.select(analyticsOrderItemColumns()).in(QStringLiteral("order_id"), orderIds.mid(from, kAnalyticsItemBatchSize));
        rows << co_await batch.execute();
    }
    co_return rows;
}

QCoro::Task<Rows> readRestaurantRows(QString table, QString columns, QString restaurantId)
{
    Query query = backend().from(table);
    query.select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
    co_return co_await query.execute();
}

} // namespace

QCoro::Task<AnalyticsLoadedRows> loadAnalyticsRows(QString restaurantId, AnalyticsRangeInfo range)
{
    auto ordersRead = readOrderRows(restaurantId, analyticsPeriodBounds(range));
    Rows orderRows = co_await std::move(ordersRead);
    // Each row is read once into its record; the store's maps go as soon
    // as they are read.
    AnalyticsLoadedRows loaded;
    loaded.orders.reserve(orderRows.size());
    QVariantList ids;
    ids.reserve(orderRows.size());
    for (const Row& row : orderRows) {
        loaded.orders.append(AnalyticsOrderRow::fromRow(row));
        if (!loaded.orders.last().id.isEmpty())
            ids << loaded.orders.last().id;
    }
    orderRows = {};
    auto itemsRead = readItemRows(ids);
    Rows itemRows = co_await std::move(itemsRead);
    auto menuRead = readRestaurantRows(QStringLiteral("menu_items"), QStringLiteral("id, category_id, name"), restaurantId);
    const Rows menuRows = co_await std::move(menuRead);
    auto categoriesRead = readRestaurantRows(QStringLiteral("menu_categories"), QStringLiteral("id, name"), restaurantId);
    const Rows categoryRows = co_await std::move(categoriesRead);
    const KobuOrderBillGstSetting setting = co_await loadOrderBillGstSetting(restaurantId);

    // Only the bills that tax their lines need the lines prepared; every
    // other bill is decided by the stored figures alone.
    QList<OrderSummary> billOrders;
    QHash<QString, qsizetype> taxedByOrderId;
    if (setting.enabled) {
        for (qsizetype i = 0; i < loaded.orders.size(); ++i) {
            OrderSummary order = loaded.orders.at(i).billOrder();
            if (orderBillTaxesLines(order, setting)) {
                taxedByOrderId.insert(order.id, billOrders.size());
                billOrders.append(std::move(order));
            }
        }
    }
    loaded.orderItems.reserve(itemRows.size());
    QList<QList<OrderItemSummary>> taxedLines(billOrders.size());
    OrderItemSummary billLine;
    for (const Row& row : itemRows) {
        const auto taxed = taxedByOrderId.isEmpty() ? taxedByOrderId.constEnd()
                                                    : taxedByOrderId.constFind(stringValue(row.value(QStringLiteral("order_id"))));
        const bool forBill = taxed != taxedByOrderId.constEnd();
        loaded.orderItems.append(AnalyticsOrderItemRow::fromRow(row, forBill ? &billLine : nullptr));
        if (forBill)
            taxedLines[*taxed].append(billLine);
    }
    itemRows = {};
    QList<QList<OrderItemSummary>> billLines;
    if (!taxedLines.isEmpty()) {
        auto prepare = billLinesForMany(restaurantId, taxedLines, setting);
        billLines = co_await std::move(prepare);
    }
    // Bills that do not tax their lines keep the stored figures' bill.
    for (AnalyticsOrderRow& order : loaded.orders) {
        const qsizetype taxed = taxedByOrderId.value(order.id, -1);
        if (taxed >= 0)
            order.bill = analyticsOrderBill(orderBill(billOrders.at(taxed), setting, billLines.at(taxed)));
    }
    for (const Row& row : menuRows)
        loaded.menuItems.append(AnalyticsMenuItemRow::fromRow(row));
    for (const Row& row : categoryRows)
        loaded.menuCategories.append(AnalyticsMenuCategoryRow::fromRow(row));
    co_return loaded;
}

} // namespace kobu
